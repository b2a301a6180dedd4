// dorvex-service's HTTP front: what the access log writes of a request, and how many
// connections an open-file limit leaves room for.
#include <gtest/gtest.h>

#include "http_server.h"

namespace dorvex::service {
namespace {

TEST(AccessLogEscaping, QuotesControlBytesAndHighBytesAsNginxDoes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/version/pos.php?x=1&y=%20", "/version/pos.php?x=1&y=%20"}, // printable: as sent
        {"/a\"b", "/a\\x22b"},                                        // would end the field
        {"/a\\b", "/a\\x5Cb"},                                        // would fake an escape
        {std::string("/\x01\x1f\x7f", 4), "/\\x01\\x1F\\x7F"},        // control bytes
        {"/\xc3\xa9", "/\\xC3\\xA9"},                                 // UTF-8: byte by byte
        {std::string("/\0x", 3), "/\\x00x"},                          // a NUL
        {"a\r\nforged line", "a\\x0D\\x0Aforged line"},               // no second line
    };
    for (const auto& [raw, logged] : cases)
        EXPECT_EQ(EscapeForLog(raw), logged) << raw;
}

TEST(DescriptorLimit, TheTotalFitsWhatTheProcessMayOpen) {
    // Plenty of descriptors: the configured total stands.
    EXPECT_EQ(ClampTotal(10000, 65536, 3, 2), 10000u);
    // A small limit lowers it, leaving the listeners', the library's and the turned-away
    // connections' descriptors apart, and more listeners or threads leave less.
    const unsigned one = ClampTotal(10000, 1024, 1, 2);
    EXPECT_LT(one, 1024u);
    EXPECT_GT(one, 512u);
    EXPECT_LT(ClampTotal(10000, 1024, 3, 2), one);
    EXPECT_LT(ClampTotal(10000, 1024, 1, 8), one);
    // Never zero, however small the limit.
    EXPECT_EQ(ClampTotal(10000, 16, 1, 1), 1u);
    // Below the limit, a smaller total stands.
    EXPECT_EQ(ClampTotal(100, 1024, 1, 2), 100u);
}

} // namespace
} // namespace dorvex::service
