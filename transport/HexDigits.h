#pragma once
// Hexadecimal digits of quoted-printable text and encoded header words.

// Value of a hexadecimal digit, either letter case (some encoders write lower
// case though the RFCs ask for upper case); -1 for any other character.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The upper-case digit of a value 0 to 15.
constexpr char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }
