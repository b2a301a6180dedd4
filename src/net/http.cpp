#include "net/http.h"

#include <algorithm>

namespace dorvex {

namespace {
constexpr DWORD kErrorTooLarge = 12004; // ERROR_INTERNET_INTERNAL_ERROR: no better code exists
} // namespace

std::string ApplyLineRule(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::copy_if(body.begin(), body.end(), std::back_inserter(out),
                 [](char c) { return c != '\r' && c != '\n'; });
    return out;
}

namespace {
// What is left of the time until `deadline`; 0 once it has passed.
DWORD Remaining(uint64_t deadline) {
    const uint64_t now = Platform::Get().TickCount();
    return now >= deadline ? 0 : DWORD(deadline - now);
}
} // namespace

TextAnswer::TextAnswer(const CString& url)
    : m_deadline(Platform::Get().TickCount() + kTextAnswerMs),
      m_response(Platform::Get().OpenUrl(url, Remaining(m_deadline))) {}

CString ReadAnswerText(HttpResponse& response, uint64_t deadline) {
    std::string text;
    char buf[kReadSize];
    while (size_t n = response.Read(buf, sizeof buf, Remaining(deadline))) {
        text += ApplyLineRule(std::string_view(buf, n));
        if (text.size() > kMaxTextAnswer)
            throw CInternetException(kErrorTooLarge, "The server's answer is too large.");
    }
    return text;
}

CString TextAnswer::ReadToEnd() {
    const CString text = ReadAnswerText(*m_response, m_deadline);
    m_response.reset();
    return text;
}

CString FetchUrlText(const CString& url) {
    return TextAnswer(url).ReadToEnd();
}

BOOL DownloadUrlToFile(const CString& url, const CString& localPath, BodyCheck check,
                       FileCheck fileCheck) {
    Platform& p = Platform::Get();
    std::unique_ptr<HttpResponse> response;
    try {
        response = p.OpenUrl(url, kDownloadOpenMs);
    } catch (const CInternetException&) {
        return FALSE;
    }
    // An error page is not the file that was asked for.
    if (response->Status() >= 400)
        return FALSE;

    // Deleted when it goes out of scope unreplaced, whatever ends the download.
    const std::unique_ptr<OutFile> temp = p.CreateTempFileFor(localPath);
    std::string head;
    char buf[kReadSize];
    while (size_t n = response->Read(buf, sizeof buf, kDownloadIdleMs)) {
        if (check && head.size() < kCheckedHeadSize)
            head.append(buf, std::min(n, kCheckedHeadSize - head.size()));
        temp->Write(buf, n);
    }
    temp->Flush();
    if (check && !check(head))
        return FALSE;
    // Checked and put in place through the one handle that wrote it: nobody can change the
    // file between the check and the replacement.
    if (fileCheck && !fileCheck(*temp))
        return FALSE;
    temp->ReplaceTarget(localPath);
    return TRUE;
}

} // namespace dorvex
