/*
 * Packs an outgoing attachment into 881 bytes by walking a pointer across the fields. Encode and
 * Decode must advance by the same steps in the same order.
 */
#include "store/records/TSendAttachment.h"

#include "store/records/RecordBytes.h"

TSendAttachment::Bytes TSendAttachment::Encode() const
{
    Bytes b{};
    unsigned char* p = b.data();
    PutShortString(p, 255, Name);
    // Each string advances by its capacity plus its length byte. The steps 256, 1, 81, 31 and 256
    // bring FilePath to 625, and its 256 bytes end at 881.
    p += 256;
    *p++ = Encoding;
    PutShortString(p, 80, ContentType);
    p += 81;
    PutShortString(p, 30, Disposition);
    p += 31;
    PutShortString(p, 255, Description);
    p += 256;
    PutShortString(p, 255, FilePath);
    return b;
}

TSendAttachment TSendAttachment::Decode(const unsigned char* p)
{
    TSendAttachment a;
    a.Name = GetShortString(p, 255);
    p += 256;
    a.Encoding = *p++;
    a.ContentType = GetShortString(p, 80);
    p += 81;
    a.Disposition = GetShortString(p, 30);
    p += 31;
    a.Description = GetShortString(p, 255);
    p += 256;
    a.FilePath = GetShortString(p, 255);
    return a;
}
