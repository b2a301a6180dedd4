// The launcher's two HTTP operations. Each opens its own connection and keeps nothing.
#pragma once

#include <string>
#include <string_view>

#include "platform/framework.h"

namespace dorvex {

// Text answers are a few bytes; anything past this is not an answer of the service.
inline constexpr size_t kMaxTextAnswer = 1 << 20;
inline constexpr size_t kReadSize = 4096;

// How long a request may keep the launcher waiting. Every request runs on the GUI thread, so
// without a bound a server that accepts and then says nothing freezes the launcher for as long
// as the system's own timeouts allow (minutes to an hour).
//  - A text answer is given up when it is not complete this long after the request started,
//    whatever the server does: an answer is a few bytes, and a trickle is no answer either.
//  - A download is given up when its address has not opened within kDownloadOpenMs, or when
//    no byte has come for kDownloadIdleMs; a slow transfer that keeps moving goes on.
inline constexpr DWORD kTextAnswerMs = 15000;
inline constexpr DWORD kDownloadOpenMs = 15000;
inline constexpr DWORD kDownloadIdleMs = 15000;

// The body with every CR and LF byte removed and nothing else changed.
std::string ApplyLineRule(std::string_view body);

// The answer text of an opened response, read to its end by `deadline` (on the platform's
// TickCount), with the line rule applied. Throws as TextAnswer::ReadToEnd does.
CString ReadAnswerText(HttpResponse& response, uint64_t deadline);

// A text query whose address has opened; the answer is read from it once.
class TextAnswer {
public:
    // Throws CInternetException when the address cannot be opened (a spent time bound
    // included: kErrorInternetTimeout).
    explicit TextAnswer(const CString& url);
    // The answer text with the line rule applied. Throws CInternetException when the transfer
    // breaks, the time bound runs out or the answer is larger than kMaxTextAnswer. The HTTP
    // status is not looked at.
    CString ReadToEnd();

private:
    uint64_t m_deadline;
    std::unique_ptr<HttpResponse> m_response;
};

// The answer text: TextAnswer(url).ReadToEnd().
CString FetchUrlText(const CString& url);

// TRUE when the whole body is in `localPath`. FALSE when the address cannot be opened (in
// time) or the server answers with an error status; the file is then untouched. The body goes
// to a temporary file beside the target first, so a broken or stalled transfer
// (CInternetException) or a failed write (CFileException) also leaves the target as it was,
// and no temporary file.
//
// `check`, when given, sees the first bytes of the body (up to kCheckedHeadSize) once the
// transfer is complete; `fileCheck`, when given, then sees the complete temporary file, still
// open and locked. A body either refuses is discarded as if the address could not be opened.
using BodyCheck = bool (*)(const std::string& head);
using FileCheck = bool (*)(OutFile& complete);
inline constexpr size_t kCheckedHeadSize = 4096;
BOOL DownloadUrlToFile(const CString& url, const CString& localPath, BodyCheck check = nullptr,
                       FileCheck fileCheck = nullptr);

} // namespace dorvex
