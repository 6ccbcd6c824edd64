// Ogg Vorbis through libvorbisenc, for the demo music. Only programs that do
// not link the integer decoder may use it: the two libraries export the same
// vorbis_* names.
#pragma once

#include <cstdint>
#include <vector>

namespace soundfiles
{

// Encodes interleaved samples (VBR quality -0.1..1). False on an encoder
// failure.
bool EncodeOggVorbis(const std::vector<int16_t>& interleaved, int rate, int channels, float quality,
                     std::vector<uint8_t>* out);

} // namespace soundfiles
