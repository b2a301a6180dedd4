// The win32 backend's HTTP (WinINet) and the Windows profile functions, under Wine: the same
// cases as the native integration tests, against a small HTTP server in this process.
#include "platform/win32/platform_win32.h"

#include "platform/win32/late_bound.h"
#include "platform/win32/request_thread.h"

#include <winsock2.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "net/http.h"
#include "net/install_dir.h"
#include "net/loader_trust.h"
#include "platform/folder_trust.h"
#include "shared/profile_cases.h"

namespace {

int g_passed = 0, g_failed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

std::string g_lastRequest;

void SendText(SOCKET c, const std::string& s) {
    send(c, s.data(), int(s.size()), 0);
}

// Holds the connection until the client closes it, or for at most `ms`.
void HoldOpen(SOCKET c, int ms) {
    const ::DWORD timeout = ::DWORD(ms);
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    char b[64];
    while (recv(c, b, sizeof b, 0) > 0) {
    }
}

// One request per connection, answered by path, each connection on a thread of its own.
DWORD WINAPI Answer(void* arg) {
    SOCKET c = reinterpret_cast<SOCKET>(arg);
    {
        std::string req;
        char buf[2048];
        while (req.find("\r\n\r\n") == std::string::npos) {
            const int n = recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            req.append(buf, size_t(n));
        }
        g_lastRequest = req;
        const std::string path = req.substr(4, req.find(' ', 4) - 4);
        std::string answer;
        if (path == "/error")
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
                     "<html>\r\nmissing\r\n</html>\r\n";
        else if (path == "/moved")
            answer = "HTTP/1.1 302 Found\r\nLocation: /final\r\nContent-Length: 0\r\nConnection: "
                     "close\r\n\r\n";
        else if (path == "/final")
            answer = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nCache-Control: no-store\r\n"
                     "Connection: close\r\n\r\nfinal body\r\n";
        else if (path == "/cut")
            answer =
                "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789";
        else if (path == "/silent") {
            HoldOpen(c, 20000);
        } else if (path == "/stalled") {
            SendText(c, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
            HoldOpen(c, 20000);
        } else if (path.rfind("/latebody", 0) == 0) {
            // The headers and two bytes at once, the rest just after the reader's 100 ms.
            SendText(c, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nla");
            Sleep(130);
            answer = "te body";
        } else if (path.rfind("/late/", 0) == 0) {
            // Just after the caller's 100 ms: its call returns while the caller has moved on.
            Sleep(130);
            answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\nCache-Control: no-store\r\n"
                     "Connection: close\r\n\r\nlate body";
        } else if (path.rfind("/own/", 0) == 0) {
            const std::string body = "own body " + path.substr(5);
            answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
        } else if (path == "/trickle") {
            SendText(c, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
            for (char ch : std::string("abcde")) {
                Sleep(300);
                SendText(c, std::string(1, ch));
            }
            HoldOpen(c, 20000);
        } else
            answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nCache-Control: no-store\r\n"
                     "Connection: close\r\n\r\nok";
        send(c, answer.data(), int(answer.size()), 0);
        shutdown(c, SD_BOTH);
        closesocket(c);
    }
    return 0;
}

DWORD WINAPI Serve(void* arg) {
    SOCKET listener = reinterpret_cast<SOCKET>(arg);
    for (;;) {
        SOCKET c = accept(listener, nullptr, nullptr);
        if (c == INVALID_SOCKET)
            return 0;
        CloseHandle(CreateThread(nullptr, 0, &Answer, reinterpret_cast<void*>(c), 0, nullptr));
    }
}

// Threads of this process now.
int ThreadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL ok = Thread32First(snap, &e); ok; ok = Thread32Next(snap, &e))
        n += e.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snap);
    return n;
}

// The next kernel handle's value and the next WinINet handle's: both tables hand out the lowest
// free slot, so a handle left open shows as a higher value. (Wine has no process handle count.)
std::pair<uintptr_t, uintptr_t> NextHandles() {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HINTERNET session =
        dorvex::late::InternetOpenA("probe", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    const std::pair<uintptr_t, uintptr_t> next{uintptr_t(event), uintptr_t(session)};
    CloseHandle(event);
    dorvex::late::InternetCloseHandle(session);
    return next;
}

// The time a call took, in milliseconds.
template <typename F> uint64_t Timed(F f) {
    const uint64_t start = GetTickCount64();
    f();
    return GetTickCount64() - start;
}

// A call that must give up with the timeout's code within its budget (and a margin).
template <typename F> void GivesUpInTime(const char* what, DWORD budget, F f) {
    DWORD code = 0;
    const uint64_t took = Timed([&] {
        try {
            f();
        } catch (const dorvex::CInternetException& e) {
            code = e.m_dwError;
        }
    });
    Check(code == dorvex::kErrorInternetTimeout,
          std::string(what) + ": gave up with " + std::to_string(code));
    Check(took + 100 >= budget && took < budget + 1500,
          std::string(what) + ": took " + std::to_string(took) + " ms");
}

// A second after it starts, sends the window a message as other programs do, and notes
// whether it was answered within a second: a thread that takes no message answers none.
struct SendProbe {
    HWND window;
    bool answered = false;
};
::DWORD WINAPI SendAfterASecond(void* p) {
    auto* probe = static_cast<SendProbe*>(p);
    Sleep(1000);
    DWORD_PTR result = 0;
    probe->answered =
        SendMessageTimeoutW(probe->window, WM_NULL, 0, 0, SMTO_BLOCK, 1000, &result) != 0;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace dorvex;
    static Win32Platform platform;
    Platform::Set(&platform);
    std::setvbuf(stdout, nullptr, _IONBF, 0); // what it found stays, however it ends

    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    listen(listener, 8);
    CloseHandle(CreateThread(nullptr, 0, &Serve, reinterpret_cast<void*>(listener), 0, nullptr));
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    try {
        Check(FetchUrlText(base + "/error") == "<html>missing</html>", "an error page is text");
        Check(FetchUrlText(base + "/moved") == "final body", "a redirect is followed");
        FetchUrlText(base + "/headers");
        Check(g_lastRequest.find("User-Agent: win_platform_tests\r\n") != std::string::npos,
              "the agent is the program's name: " + g_lastRequest);
    } catch (const CException& e) {
        std::string text;
        e.GetErrorMessage(text);
        Check(false, "unexpected error: " + text);
    }
    bool broke = false;
    try {
        FetchUrlText(base + "/cut");
    } catch (const CInternetException&) {
        broke = true;
    }
    Check(broke, "a body cut off by the server is a network error");
    bool refused = false;
    try {
        platform.OpenUrl("http://127.0.0.1:1/", 5000);
    } catch (const CInternetException& e) {
        refused = e.m_dwError == 12029;
        std::string text;
        Check(e.GetErrorMessage(text), "WinINet describes its error");
    }
    Check(refused, "a refused connection is an open failure with 12029");

    // An answer that comes just after the deadline, round after round: each late call ends on
    // a thread the next request no longer uses, never touches a handle after its close, and
    // leaves nothing behind; the request after it gets its own whole body.
    {
        auto body = [&](const std::string& path, ::DWORD budget) {
            auto r = platform.OpenUrl(base + path, budget);
            std::string text;
            char buf[256];
            while (size_t n = r->Read(buf, sizeof buf, budget))
                text.append(buf, n);
            return text;
        };
        char buf[256];
        body("/own/warm", 5000); // the request thread and WinINet's own state exist from here
        Sleep(500);
        const int threadsBefore = ThreadCount();
        const auto handlesBefore = NextHandles();
        constexpr int kRounds = 200;
        int late = 0, own = 0;
        for (int i = 0; i < kRounds; ++i) {
            // Late while opening, and late while reading the body, in turn.
            try {
                if (i % 2)
                    body("/late/" + std::to_string(i), 100);
                else {
                    auto r = platform.OpenUrl(base + "/latebody/" + std::to_string(i), 5000);
                    while (r->Read(buf, sizeof buf, 100)) {
                    }
                }
            } catch (const CInternetException& e) {
                late += e.m_dwError == kErrorInternetTimeout;
            }
            try {
                own += body("/own/" + std::to_string(i), 5000) == "own body " + std::to_string(i);
            } catch (const CException&) {
            }
        }
        Check(late == kRounds, "every late answer was given up on: " + std::to_string(late));
        Check(own == kRounds, "every following request got its own body: " + std::to_string(own));
        Sleep(2000); // the last late calls and the server's threads end
        const int threadsAfter = ThreadCount();
        const auto handlesAfter = NextHandles();
        std::printf("late rounds: threads %d -> %d, next handle %u -> %u, next WinINet handle "
                    "%u -> %u\n",
                    threadsBefore, threadsAfter, unsigned(handlesBefore.first),
                    unsigned(handlesAfter.first), unsigned(handlesBefore.second),
                    unsigned(handlesAfter.second));
        // WinINet keeps threads of its own for a while (its pool of connections); ours are
        // counted exactly: the current request thread alone.
        Check(RequestThread::Running() == 1,
              "no request thread left over: " + std::to_string(RequestThread::Running()));
        Check(threadsAfter <= threadsBefore + 1, "no thread left over");
        // A few slots of slack for what the system itself keeps (its caches, its DNS).
        Check(handlesAfter.first <= handlesBefore.first + 4 * 8, "no kernel handle left over");
        Check(handlesAfter.second <= handlesBefore.second + 8, "no WinINet handle left over");
    }

    // Every blocking WinINet call keeps to its budget, whatever the server does.
    GivesUpInTime("a silent server", 1000, [&] { platform.OpenUrl(base + "/silent", 1000); });
    try {
        auto stalled = platform.OpenUrl(base + "/stalled", 5000);
        char buf[64];
        Check(stalled->Read(buf, sizeof buf, 1000) == 5, "the bytes before a stall are read");
        GivesUpInTime("a stalled body", 1000, [&] { stalled->Read(buf, sizeof buf, 1000); });
        auto trickle = platform.OpenUrl(base + "/trickle", 5000);
        std::string body;
        // Each read may wait 1 s; the body takes 1.5 s, so reads must not wait for a full buffer.
        while (size_t n = trickle->Read(buf, sizeof buf, 1000))
            body.append(buf, n);
        Check(body == "abcde", "a trickle that keeps moving is read to its end: " + body);
    } catch (const CException& e) {
        std::string text;
        e.GetErrorMessage(text);
        Check(false, "unexpected error around a stall or trickle: " + text);
    }

    // The profile functions against the same table as our posix reader.
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const std::string ini = Narrow(tmp) + "dorvex-profile-test.ini";
    // Settings are written, and downloads made, only in a folder held open (HoldFolder).
    const std::string tmpFolder = FolderOf(ini);
    platform.HoldFolder(tmpFolder);
    auto writeFile = [&](const char* content) {
        HANDLE h =
            CreateFileW(Widen(ini).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ::DWORD done = 0;
        WriteFile(h, content, ::DWORD(strlen(content)), &done, nullptr);
        CloseHandle(h);
    };
    for (const ProfileReadCase& c : kProfileReadCases) {
        writeFile(c.file);
        const int v = platform.GetPrivateProfileInt(c.section, c.key, 99, ini);
        Check(v == c.value, std::string("read ") + c.file + " gave " + std::to_string(v));
    }
    for (const ProfileWriteCase& c : kProfileWriteCases) {
        writeFile(c.file);
        platform.WritePrivateProfileString("SKIN", "TYPE", "100002", ini);
        Check(platform.GetPrivateProfileInt("SKIN", "TYPE", 99, ini) == 100002,
              std::string("write into ") + c.file);
        Check(platform.GetPrivateProfileInt(c.otherSection, c.otherKey, 99, ini) == c.otherValue,
              std::string("other key after a write into ") + c.file);
    }
    DeleteFileW(Widen(ini).c_str());

    // The install folder's security descriptor is one the system takes. (Wine maps it onto
    // Unix permissions, so what it grants is checked as data in the unit tests.)
    const std::string folder = Narrow(tmp) + "dorvex-protected-folder";
    RemoveDirectoryW(Widen(folder).c_str());
    Check(platform.CreateDirectory(folder, kInstallDirSddl), "a folder made with the install SDDL");
    const ::DWORD attributes = GetFileAttributesW(Widen(folder).c_str());
    Check(attributes != ::DWORD(-1) /* INVALID_FILE_ATTRIBUTES */ &&
              (attributes & FILE_ATTRIBUTE_DIRECTORY),
          "it exists");
    Check(!platform.CreateDirectory(folder, kInstallDirSddl), "an existing folder is left alone");
    Check(!platform.CreateDirectory(folder + "\\x", "D:(not an SDDL"),
          "a descriptor the system refuses creates nothing");
    RemoveDirectoryW(Widen(folder).c_str());

    // What the install folder check sees here. Wine keeps access lists as Unix permissions, so
    // this prints what it reports, for a folder made with the install SDDL and one made plain,
    // and checks what Wine can express: a link is seen as one, and a folder others may write
    // (mode o+w, which Wine reports as a grant to Everyone) is refused.
    {
        auto describe = [](const FolderFacts& f) {
            static const char* const who[] = {"Administrators", "SYSTEM", "TrustedInstaller",
                                              "other"};
            std::string s =
                "exists=" + std::to_string(f.exists) + " folder=" + std::to_string(f.isFolder) +
                " readable=" + std::to_string(f.readable) +
                " link=" + std::to_string(f.reparsePoint) +
                " fixed=" + std::to_string(f.fixedDrive) + " owner=" + who[int(f.owner)] +
                " nullDacl=" + std::to_string(f.nullDacl);
            for (const FolderFacts::Grant& g : f.grants) {
                char mask[16];
                std::snprintf(mask, sizeof mask, "0x%lX", static_cast<unsigned long>(g.rights));
                s += std::string(" [") + who[int(g.who)] + " " + mask + "]";
            }
            return s;
        };
        static const char* const trust[] = {
            "trusted", "missing",   "not a folder", "unreadable",
            "link",    "not fixed", "other owner",  "others may write"};
        Win32Platform fresh; // a process of its own: nothing held yet
        const std::string made = Narrow(tmp) + "dorvex-held-sddl";
        const std::string plain = Narrow(tmp) + "dorvex-held-plain";
        RemoveDirectoryW(Widen(made).c_str());
        RemoveDirectoryW(Widen(plain).c_str());
        Check(DecideFolderTrust(fresh.HoldFolder(made)) == FolderTrust::Missing,
              "a missing folder is missing");
        fresh.CreateDirectory(made, kInstallDirSddl);
        CreateDirectoryW(Widen(plain).c_str(), nullptr);
        const FolderFacts madeFacts = fresh.HoldFolder(made);
        const FolderFacts plainFacts = fresh.HoldFolder(plain);
        std::printf("folder made with the install SDDL: %s -> %s\n", describe(madeFacts).c_str(),
                    trust[int(DecideFolderTrust(madeFacts))]);
        std::printf("folder made plain: %s -> %s\n", describe(plainFacts).c_str(),
                    trust[int(DecideFolderTrust(plainFacts))]);
        Check(madeFacts.exists && madeFacts.isFolder && madeFacts.readable &&
                  madeFacts.fixedDrive && !madeFacts.reparsePoint,
              "the made folder is read through its handle: " + describe(madeFacts));
        // What the test build reads here (folder_win32.cpp): Wine's one account owns everything.
        // (Wine does not turn an Everyone grant asked for at creation into the mode's
        // other-write bit, so a folder open to others is made from the Unix side, end to end.)
        Check(DecideFolderTrust(madeFacts) == FolderTrust::Trusted,
              "the folder made with the install SDDL is trusted: " + describe(madeFacts));
        Check(DecideFolderTrust(plainFacts) == FolderTrust::Trusted,
              "Everyone may only read a plain folder here: " + describe(plainFacts));
        Check(!RemoveDirectoryW(Widen(made).c_str()),
              "a held folder cannot be removed or renamed away");
        Check(!MoveFileExW(Widen(made).c_str(), Widen(made + "-moved").c_str(), 0), "nor renamed");
        // A temporary file relative to the held folder, renamed over its target by a bare name.
        try {
            auto f = fresh.CreateTempFileFor(made + "\\target.bin");
            f->Write("held", 4);
            f->Flush();
            f->ReplaceTarget(made + "\\target.bin");
        } catch (const CFileException& e) {
            std::string text;
            e.GetErrorMessage(text);
            Check(false, "a download relative to the held folder: " + text);
        }
        Check(GetFileAttributesW(Widen(made + "\\target.bin").c_str()) != ::DWORD(-1),
              "created and renamed relative to the held folder");
        bool refused = false;
        try {
            fresh.CreateTempFileFor(Narrow(tmp) + "dorvex-not-held\\x.bin");
        } catch (const CFileException&) {
            refused = true;
        }
        Check(refused, "no download into a folder that is not held");
        // The settings file: not written through a second name of someone else's file.
        const std::string settings = made + "\\DorvexManager.ini";
        const std::string elsewhere = Narrow(tmp) + "dorvex-someone-elses.ini";
        {
            HANDLE h = CreateFileW(Widen(elsewhere).c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, 0, nullptr);
            ::DWORD done = 0;
            WriteFile(h, "[SKIN]\r\nTYPE=1\r\n", 16, &done, nullptr);
            CloseHandle(h);
        }
        Check(fresh.WritePrivateProfileString("SKIN", "TYPE", "100002", settings),
              "a new settings file is written in the held folder");
        DeleteFileW(Widen(settings).c_str());
        if (CreateHardLinkW(Widen(settings).c_str(), Widen(elsewhere).c_str(), nullptr)) {
            Check(!fresh.WritePrivateProfileString("SKIN", "TYPE", "100002", settings),
                  "a settings file with a second name is not written");
            Check(fresh.GetPrivateProfileInt("SKIN", "TYPE", 99, elsewhere) == 1,
                  "the other name's file is unchanged");
        } else {
            Check(false, "a hard link could be made for the test");
        }
        Check(!fresh.WritePrivateProfileString("SKIN", "TYPE", "100002",
                                               Narrow(tmp) + "dorvex-not-held\\x.ini"),
              "no settings write in a folder that is not held");
        DeleteFileW(Widen(settings).c_str());
        DeleteFileW(Widen(elsewhere).c_str());
        DeleteFileW(Widen(made + "\\target.bin").c_str());
    }
    RemoveDirectoryW(Widen(Narrow(tmp) + "dorvex-held-sddl").c_str());
    RemoveDirectoryW(Widen(Narrow(tmp) + "dorvex-held-plain").c_str());

    // Signatures: the served loader (the launcher's publisher), and the forms a signed launcher
    // refuses, each read as a download is: written into a temporary file and checked through
    // its handle. Wine trusts any well-formed signature whatever its root, so here the
    // publisher pin alone tells the stranger's loader from ours.
    const std::string target = Narrow(tmp) + "dorvex-loader-target.exe";
    auto signatureOfCopy = [&](const char* path) {
        std::string bytes;
        {
            HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            char b[65536];
            ::DWORD got = 0;
            while (h != INVALID_HANDLE_VALUE && ReadFile(h, b, sizeof b, &got, nullptr) && got)
                bytes.append(b, got);
            CloseHandle(h);
        }
        auto f = platform.CreateTempFileFor(target);
        f->Write(bytes.data(), bytes.size());
        f->Flush();
        return f->Signature();
    };
    if (argc == 5) {
        using S = SignatureInfo::Status;
        const SignatureInfo ours = signatureOfCopy(argv[1]);
        const SignatureInfo unsigned_ = signatureOfCopy(argv[2]);
        const SignatureInfo foreign = signatureOfCopy(argv[3]);
        const SignatureInfo tampered = signatureOfCopy(argv[4]);
        auto describe = [](const SignatureInfo& i) {
            return std::to_string(int(i.status)) + " O=" + i.organization + " CN=" + i.commonName;
        };
        Check(ours.status == S::Trusted, "our signed loader is trusted");
        Check(ours.organization == "Dorvex Test Publisher" &&
                  ours.commonName == "DorvexLauncher test signing",
              "our publisher's names: " + describe(ours));
        Check(unsigned_ == SignatureInfo{}, "no signature: " + describe(unsigned_));
        Check(foreign.status != S::Unsigned && foreign.organization == "Someone Else" &&
                  foreign.commonName == "Not the Dorvex publisher",
              "a stranger's signature and names: " + describe(foreign));
        Check(tampered.status == S::Refused, "a changed byte breaks the signature");
        Check(DecideLoaderTrust(true, ours, ours) == LoaderTrust::Accepted, "ours is accepted");
        Check(DecideLoaderTrust(true, ours, unsigned_) == LoaderTrust::Unsigned,
              "unsigned refused");
        Check(DecideLoaderTrust(true, ours, foreign) != LoaderTrust::Accepted,
              "a stranger refused");
        Check(DecideLoaderTrust(true, ours, tampered) == LoaderTrust::NotTrusted,
              "tampered refused");
        Check(DecideLoaderTrust(false, unsigned_, unsigned_) == LoaderTrust::Accepted,
              "an unsigned build takes an unsigned loader");
        Check(DecideLoaderTrust(true, unsigned_, ours) == LoaderTrust::LauncherUnverified,
              "a signed build that cannot read itself takes nothing");
    } else {
        Check(false, "the four loaders to check signatures on were not given");
    }

    // A download's temporary file is locked from its creation to its replacement: nobody else
    // may write it, rename another file over it, or delete it; the replacement goes through
    // its handle, and a file never replaced is gone with its handle.
    {
        const std::wstring wtarget = Widen(target);
        DeleteFileW(wtarget.c_str());
        std::string tempPath;
        {
            auto f = platform.CreateTempFileFor(target);
            tempPath = f->Path();
            f->Write("MZ checked", 10);
            f->Flush();
            const std::wstring wtemp = Widen(tempPath);
            HANDLE writer = CreateFileW(wtemp.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            Check(writer == INVALID_HANDLE_VALUE, "another writer is refused while it is open");
            if (writer != INVALID_HANDLE_VALUE)
                CloseHandle(writer);
            const std::wstring intruder = Widen(Narrow(tmp) + "dorvex-intruder.exe");
            HANDLE h =
                CreateFileW(intruder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ::DWORD done = 0;
            WriteFile(h, "MZ swapped", 10, &done, nullptr);
            CloseHandle(h);
            Check(!MoveFileExW(intruder.c_str(), wtemp.c_str(), MOVEFILE_REPLACE_EXISTING),
                  "nobody can rename another file over it");
            Check(!DeleteFileW(wtemp.c_str()), "nobody can delete it");
            DeleteFileW(intruder.c_str());
            f->ReplaceTarget(target);
        }
        Check(GetFileAttributesW(Widen(tempPath).c_str()) ==
                  ::DWORD(-1) /* INVALID_FILE_ATTRIBUTES */,
              "the temporary name is gone once it replaced the target");
        std::string got(16, '\0');
        HANDLE h = CreateFileW(wtarget.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ::DWORD n = 0;
        ReadFile(h, got.data(), ::DWORD(got.size()), &n, nullptr);
        CloseHandle(h);
        got.resize(n);
        Check(got == "MZ checked", "the target holds what was checked: " + got);
        {
            auto f = platform.CreateTempFileFor(target);
            tempPath = f->Path();
            f->Write("MZ refused", 10);
        }
        Check(GetFileAttributesW(Widen(tempPath).c_str()) ==
                  ::DWORD(-1) /* INVALID_FILE_ATTRIBUTES */,
              "a file never replaced is deleted with its handle");
        DeleteFileW(wtarget.c_str());
    }

    // A hand-over to another process runs off this thread: while it takes its time, a window
    // of this thread still answers what other threads send (Windows calls a window that takes
    // no message for 5 s "Not Responding"); one past its budget is given up on, and the next
    // one runs on a thread of its own.
    {
        // Message-only: no display is needed for it.
        HWND window = CreateWindowExW(0, L"STATIC", L"hand-over", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, nullptr, nullptr);
        Check(window != nullptr, "a window to send to");
        // Earlier cases leave threads in calls a silent server keeps waiting: not ours to count.
        const int threadsBefore = RequestThread::Running();
        SendProbe probe{window};
        HANDLE prober = CreateThread(nullptr, 0, &SendAfterASecond, &probe, 0, nullptr);
        const bool handed = platform.HandOver([] {
            Sleep(3000);
            return true;
        });
        WaitForSingleObject(prober, INFINITE);
        CloseHandle(prober);
        Check(handed, "a slow hand-over that ends within its budget counts");
        Check(probe.answered, "the window answers a sent message during a 3 s hand-over");
        Check(!platform.HandOver([] { return false; }), "a hand-over that failed is reported");
        const uint64_t took = Timed([&] {
            Check(!platform.HandOver(
                      [] {
                          Sleep(3000);
                          return true;
                      },
                      1000),
                  "a hand-over past its budget counts as failed");
        });
        Check(took >= 900 && took < 2500,
              "given up at its budget: " + std::to_string(took) + " ms");
        Check(platform.HandOver([] { return true; }), "the next hand-over runs on a new thread");
        Sleep(2500); // the late one ends
        Check(RequestThread::Running() <= threadsBefore,
              "no hand-over thread left over: " + std::to_string(RequestThread::Running()) +
                  " running, " + std::to_string(threadsBefore) + " before");
        DestroyWindow(window);
    }

    // The player's ways of starting, with the token this process has under Wine.
    std::printf("elevated: %d\n", int(platform.IsElevated()));

    // The single-instance object. Wine has no private namespaces (its boundary descriptors are
    // stubs), so this is the plain name with its owner check: a name another program of the
    // session made first, with the default rights, stops nothing; one made by a launcher does.
    {
        const InstanceName where{"DorvexTest", "S-1-5-32-544", "D:P(A;;GA;;;BA)(A;;GA;;;SY)",
                                 "DorvexTest", "DorvexSquatted"};
        HANDLE squatter = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 32,
                                             L"DorvexSquatted");
        Check(squatter != nullptr, "the squatter's mapping is made");
        bool gotHandle = false;
        Check(!platform.CreateNamedMapping(where, &gotHandle),
              "a mapping someone else made first does not count as another launcher");
        const InstanceName free{"DorvexTest", "S-1-5-32-544", "D:P(A;;GA;;;BA)(A;;GA;;;SY)",
                                "DorvexTest", "DorvexFree"};
        Check(!platform.CreateNamedMapping(free, &gotHandle) && gotHandle,
              "the first launcher makes the name");
        Check(platform.CreateNamedMapping(free, &gotHandle) && gotHandle,
              "a second launcher finds the first one's");
        CloseHandle(squatter);
    }

    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    closesocket(listener);
    return g_failed == 0 ? 0 : 1;
}
