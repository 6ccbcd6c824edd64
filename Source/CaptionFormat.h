// Layout captions that carry one value (a percentage, a player's name, a
// score holder). A pack is made by hand, so a caption is used as a format
// only when it holds exactly the one conversion its value needs; any other
// caption is shown as it stands.
#pragma once
#include "CommonString.h"

// The caption with its one integer conversion (d, i or u, with flags and a
// width) filled from value; "%%" stands for a percent sign.
CommonString FormatCaptionInt(const CommonString& caption, int value);
// The caption with its one "%s" (flags and a width allowed) filled from text.
CommonString FormatCaptionText(const CommonString& caption, const CommonString& text);
