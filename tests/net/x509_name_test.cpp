// The subject reader against hand-built DER names: the forms certificates use, and the ones a
// publisher pin must never take for its own name.
#include <gtest/gtest.h>

#include "platform/x509_name.h"

namespace dorvex::x509 {
namespace {

// DER tag-length-value: short form below 128 bytes, otherwise 0x82 and two big-endian length
// bytes, so content must stay under 65536; 300 bytes encode as 82 01 2C.
std::string Der(uint8_t tag, const std::string& content) {
    std::string out(1, char(tag));
    if (content.size() < 0x80) {
        out += char(content.size());
    } else {
        out += char(0x82);
        out += char(content.size() >> 8);
        out += char(content.size() & 0xFF);
    }
    return out + content;
}
// AttributeTypeAndValue: a SEQUENCE of a three-byte OID and the value under the given string tag
// (0x0C UTF8String, 0x13 PrintableString, 0x1E BMPString, 0x04 OCTET STRING).
std::string Attr(const char* oid3, uint8_t type, const std::string& value) {
    return Der(0x30, Der(0x06, std::string(oid3, 3)) + Der(type, value));
}
const char* const kO = "\x55\x04\x0A";
const char* const kCN = "\x55\x04\x03";
const char* const kC = "\x55\x04\x06";
// An RDN is a SET (0x31) of attributes, and a Name is a SEQUENCE (0x30) of RDNs.
std::string Rdn(const std::string& attrs) {
    return Der(0x31, attrs);
}
std::string Name(const std::string& rdns) {
    return Der(0x30, rdns);
}

// Each expected SubjectNames gives the organisation first and the common name second, with empty
// text where none is read.
TEST(X509Name, SubjectTable) {
    const std::string longName(300, 'D');
    // An explicit length of 11 keeps the NUL and "evil" that a C-string constructor would cut off.
    const std::string nul("Dorvex\0evil", 11);
    struct Case {
        const char* name;
        std::string der;
        SubjectNames want;
    };
    // In the BMP case, the units 0x0044 and 0xD384 become UTF-8 bytes 44 and ED 8E 84, since
    // 0xD384 splits into 1101, 001110 and 000100 behind the prefixes 1110, 10 and 10.
    const Case cases[] = {
        {"O and CN in UTF-8",
         Name(Rdn(Attr(kO, 0x0C, "Dorvex")) + Rdn(Attr(kCN, 0x0C, "DorvexLauncher"))),
         {"Dorvex", "DorvexLauncher"}},
        {"printable strings, a country first",
         Name(Rdn(Attr(kC, 0x13, "KR")) + Rdn(Attr(kO, 0x13, "Dorvex")) +
              Rdn(Attr(kCN, 0x13, "Launcher"))),
         {"Dorvex", "Launcher"}},
        {"a BMP string becomes UTF-8",
         Name(Rdn(Attr(kO, 0x1E, std::string("\0D\xD3\x84", 4)))), // "D", U+D384
         {"D\xED\x8E\x84", ""}},
        {"two attributes in one RDN",
         Name(Rdn(Attr(kO, 0x0C, "Dorvex") + Attr(kCN, 0x0C, "Launcher"))),
         {"Dorvex", "Launcher"}},
        {"a NUL inside is kept", Name(Rdn(Attr(kO, 0x0C, nul))), {nul, ""}},
        {"over 256 characters, whole", Name(Rdn(Attr(kCN, 0x0C, longName))), {"", longName}},
        {"two organisations: none",
         Name(Rdn(Attr(kO, 0x0C, "A")) + Rdn(Attr(kO, 0x0C, "B"))),
         {"", ""}},
        {"an unknown string type: none", Name(Rdn(Attr(kCN, 0x04, "octets"))), {"", ""}},
        {"no subject at all", Name(""), {"", ""}},
        {"a length past the end",
         std::string("\x30\x10\x31\x0E", 4) + Attr(kO, 0x0C, "Dorvex").substr(0, 5),
         {"", ""}},
        {"trailing bytes after the name", Name(Rdn(Attr(kO, 0x0C, "Dorvex"))) + "x", {"", ""}},
        {"not a sequence", Der(0x31, Rdn(Attr(kO, 0x0C, "Dorvex"))), {"", ""}},
        {"indefinite length", std::string("\x30\x80\x00\x00", 4), {"", ""}},
        {"empty", "", {"", ""}},
    };
    // The name of each case goes into the failure message, so a failed row of the table can be
    // found.
    for (const Case& c : cases)
        EXPECT_EQ(ReadSubjectNames(c.der), c.want) << c.name;
}

} // namespace
} // namespace dorvex::x509
