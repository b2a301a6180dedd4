// The bounds of a request, shared by the service's HTTP front and the nginx configuration
// written from it, so that both servers refuse and close the same clients.
#pragma once

#include <cstddef>

namespace dorvex::service::limits {

// From connecting to the end of the first request's headers, as a whole (not per read).
inline constexpr int kHeaderSeconds = 10;
// From an answer to the end of the next request's headers on a kept-alive connection.
inline constexpr int kKeepAliveSeconds = 15;
// Memory per connection for the request line and headers. Real clients send a few KB of
// cookies, hundreds of small headers or query arguments; this holds them (300 query arguments
// need 24 KiB, measured on libmicrohttpd 0.9.75), and a request that does not fit is refused
// whole. No more: the library zeroes all of it for every request, kept-alive or not, and at
// 32 KiB that cost a kept-alive answer 8 % more CPU time.
inline constexpr size_t kRequestHeaderBytes = 24 * 1024;
// The longest request line or header line that fits: libmicrohttpd reads the request into
// half of the connection's memory (the rest holds what it parsed and the answer's headers).
// nginx gets one buffer of this size for a request that outgrows its first small one.
inline constexpr size_t kHeaderLineBytes = kRequestHeaderBytes / 2;
// The largest body a GET or HEAD may carry: none of ours reads one.
inline constexpr size_t kMaxBodyBytes = 1024;
// Seconds a client is told to wait (Retry-After) when a served file cannot be read now.
inline constexpr int kRetryAfterSeconds = 5;

} // namespace dorvex::service::limits
