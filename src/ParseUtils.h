#pragma once

#include "CommonString.h"
#include "FixedPoint.h"

class IFile;
class IMemFile;

// The one lexical syntax of every text data file: lines with "//" comments,
// key/value property lines split at ':' or '=', item lists split at spaces
// and commas with double quotes grouping, and decimal numbers. What the
// lines mean is each file reader's business.
class Parser
{
public:
    // The next meaningful line, without comments and trailing blanks; false
    // at the end of the data, leaving line unchanged.
    static bool GetNextLine(IFile* file, CommonStringRS<50>& line);
    // One raw line from a memory file's buffer; empty at the end.
    static CommonStringRS<50> ReadNextLineFromMemFile(IMemFile* file);
    // The same lines from any file, one byte at a time.
    static CommonStringRS<50> ReadNextLineFromFile(IFile* file);
    // Without trailing spaces and tabs; the first character always stays.
    static CommonStringRS<50> RemoveLastSpaces(CommonStringRS<50> text);
    static bool IsPropertyString(const CommonStringRS<50>& line);
    // Splits at the first ':' or '=' outside double quotes; a line without
    // one gives an empty key and the line as the value. False only for an
    // empty line.
    static bool ReadPropertyFromString(const CommonStringRS<50>& line, CommonStringRS<50>& key,
                                       CommonStringRS<50>& value);
    // The value of the trailing run of digits, negated by a leading '-'.
    static int AToI(const char* text);
    static FIXED_FLOAT_16 AToF16(const char* text, int shift);
    static FIXED_FLOAT AToF(const char* text, int shift);
    // items must hold at least max strings.
    static void GetSubStringsArray(CommonStringRS<50> text, int max, CommonStringRS<50>* items);
    static void GetSubStringsArrayVar(CommonStringRS<50> text, int max, CommonStringRS<50>* items,
                                      int& count);
    static CommonStringRS<50> RemoveStartEndSymbol(CommonStringRS<50> text, char start, char end);
    // A quoted name without its quotes.
    static CommonStringRS<50> ExtractName(CommonStringRS<50> text);
};
