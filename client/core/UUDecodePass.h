#pragma once
// One UU decoding pass over a text file: finds the first "begin <mode> <name>"
// line and writes the bytes of its data lines, up to "end", into a file of
// that name in the same folder. No widgets; the dialog shows the progress.
//
// The output name is reduced to a plain name inside the folder (no folders,
// no "..", control characters replaced), the file is created afresh (a file or link
// of that name is replaced, never followed), is never executable and is
// readable by its owner only.

#include <functional>
#include <string>
#include <string_view>

class UUDecodePass {
public:
    enum Error {
        None = 0,
        CannotOpenInput = 1,
        NothingToDecode = 2,
        CannotCreateOutput = 3,
        OutputIsInput = 4,
        DecodeFailed = 5,
    };

    struct Result {
        Error Code = None;
        std::string OutputName; // the plain name written, once known
        int TotalLines = 0;
    };

    // folder: where the input lies and the output goes, ending in "/".
    UUDecodePass(std::string folder, std::string inputName);

    // Decodes the first uuencoded file of the input.
    Result Run();

    // Fired when the output file has been created, with its name.
    std::function<void(const std::string& name)> OnOutputCreated;
    // Fired once before the data lines, with the input's line count.
    std::function<void(int total)> OnStart;
    // Fired before each line read after the begin line, with the lines remaining.
    std::function<void(int remaining)> OnLine;

    // The text shown for an error; name is the output name for CannotCreateOutput.
    static std::string ErrorText(Error code, const std::string& inputName, const std::string& name);

    // True when line has the shape "begin <mode> <name>" (mode of 1 to 4 octal
    // digits); name receives everything after the blanks that follow the mode.
    static bool ParseBeginLine(std::string_view line, std::string* name);

    // name as a plain file name (PlainFileName: no folders), each control
    // character (C1 ones too) replaced by "_", cut to 12 bytes; empty when
    // nothing usable is left.
    static std::string PlainOutputName(std::string_view name);

    // Four six-bit values of a group as three bytes.
    static void Kwartet2Triplet(const unsigned char values[4], unsigned char bytes[3]);

    // The bytes one data line carries. The first character gives the count,
    // (code - 32) AND 63, so "`" and the blank both mean zero; characters past
    // the end of the line count as zero values.
    static std::string DecodeDataLine(std::string_view line);

private:
    std::string folder_, inputName_;
};
