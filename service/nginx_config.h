// The service's answers as an nginx configuration: the same directory file, content folder and
// trusted proxies, answered by nginx's geo, map and realip modules at any scale.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "service.h"

namespace dorvex::service {

using Listen = std::pair<std::string, int>; // host (IPv6 without brackets), port

// Writes into `dir` (created if missing):
//   dorvex.conf  the geo and map blocks and the server, to include in an http {} block;
//   nginx.conf   a whole configuration around it, with its pid, logs and temporary files in
//                `dir` (nginx -c DIR/nginx.conf);
//   files/       the served files as they were now, which the version answers were read from.
// The request bounds are the service's (request_limits.h); `maxConnections` is the service's total
// (--max-connections), which sets nginx's connections per worker and open-file limit. Throws
// std::runtime_error when something cannot be written or expressed, or a served program cannot be
// read or holds no version.
void EmitNginx(const Config& config, const std::vector<Listen>& listens, const std::string& dir,
               unsigned maxConnections = 10000);

} // namespace dorvex::service
