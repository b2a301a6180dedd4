// Starting a page or a program as the signed-in user when the desktop has no shell to hand it
// to (a PC-room shell in Explorer's place, or Explorer ended by the user). The Task Scheduler
// runs a task as a named user with that user's own token: registered at least privilege
// (TASK_RUNLEVEL_LUA) with TASK_LOGON_INTERACTIVE_TOKEN, it runs in that user's desktop
// session, unelevated, with no password. The task is made for one start, run once and deleted.
//
// Who: the user signed in to the launcher's own session (WTSQuerySessionInformation of this
// process's session), the one who clicked. Never the launcher's token's user: where the launcher
// was elevated with another account's credentials (an over-the-shoulder prompt), that account
// is the administrator, not the person at the desk.
//
// What runs, for a page: the system's rundll32 with url.dll's FileProtocolHandler and the
// address, which hands the address to ShellExecute in the user's process, so the user's own
// default browser opens it, as a click in Explorer would. The program file is the system
// folder's (no user can write there), found by GetSystemDirectory, not through a search path;
// the address is one of the launcher's compiled-in pages and holds no blank or quote (refused
// otherwise), so it stays one argument.
// rand_s: the system's random numbers (RtlGenRandom), declared only on request.
#define _CRT_RAND_S
#include "platform/win32/platform_win32.h"

#include "platform/win32/late_bound.h"
#include "platform/win32/scoped_win32.h"

#include <stdlib.h>
#include <taskschd.h>

namespace dorvex {

namespace {

// The scheduler's class and the two interfaces asked for by id (no import library holds them:
// the scheduler is a COM server, reached through CoCreateInstance alone).
constexpr GUID kClsidTaskScheduler = {
    0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
constexpr GUID kIidTaskService = {
    0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
constexpr GUID kIidExecAction = {
    0x4c3d624d, 0xfd6b, 0x49a3, {0xb9, 0xb7, 0x09, 0xcb, 0x3c, 0xd3, 0xf0, 0x47}};

// Our tasks' folder, and the rights of the folder and of each task: only the system and the
// administrators may read, change, run or delete them.
constexpr const wchar_t* kTaskFolder = L"DorvexLauncher";
constexpr const wchar_t* kTaskSddl = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

// How long the launcher waits for the task to have started before it deletes it; a task
// deleted before its instance was launched would never run.
constexpr int kStartWaitMs = 5000;

std::wstring SessionUser() {
    ::DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return {};
    auto query = [session](WTS_INFO_CLASS what) {
        LPWSTR text = nullptr;
        ::DWORD bytes = 0;
        std::wstring out;
        if (late::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, what, &text,
                                              &bytes) &&
            text) {
            out = text;
            late::WTSFreeMemory(text);
        }
        return out;
    };
    const std::wstring user = query(WTSUserName);
    if (user.empty())
        return {}; // nobody signed in to this session
    const std::wstring domain = query(WTSDomainName);
    return domain.empty() ? user : domain + L"\\" + user;
}

// 128 random bits: nobody can know the task's name before it exists.
std::wstring UnguessableName() {
    std::wstring name = L"start-";
    for (int part = 0; part < 4; ++part) {
        unsigned r = 0;
        if (rand_s(&r) != 0)
            return {};
        for (int shift = 28; shift >= 0; shift -= 4)
            name += L"0123456789abcdef"[(r >> shift) & 0xF];
    }
    return name;
}

win::Bstr MakeBstr(const std::wstring& s) {
    return win::Bstr(late::SysAllocString(s.c_str()));
}

// Our folder, made with its rights, or the one that exists when the administrators own it (a
// standard user may make folders in the scheduler's root; theirs is not used).
bool OurFolder(ITaskService* service, win::ComPtr<ITaskFolder>& folder) {
    win::ComPtr<ITaskFolder> root;
    const win::Bstr rootPath = MakeBstr(L"\\");
    if (!rootPath || FAILED(service->GetFolder(rootPath.get(), root.Put())) || !root)
        return false;
    const win::Bstr name = MakeBstr(kTaskFolder);
    win::Variant sddl;
    sddl.v.vt = VT_BSTR;
    sddl.v.bstrVal = late::SysAllocString(kTaskSddl);
    if (!name || !sddl.v.bstrVal)
        return false;
    if (SUCCEEDED(root->CreateFolder(name.get(), sddl.v, folder.Put())) && folder)
        return true;
    if (FAILED(root->GetFolder(name.get(), folder.Put())) || !folder)
        return false;
    BSTR raw = nullptr;
    if (FAILED(folder->GetSecurityDescriptor(OWNER_SECURITY_INFORMATION, &raw)) || !raw)
        return false;
    const win::Bstr owner(raw);
    const std::wstring text(owner.get());
    return text.rfind(L"O:BA", 0) == 0 || text.rfind(L"O:SY", 0) == 0;
}

bool Succeeded(HRESULT hr) {
    return SUCCEEDED(hr);
}

// The definition: one exec action, run as `user` with the user's own (interactive) token at
// least privilege, no time limit (the player may stay open for days), on batteries too.
bool Define(ITaskDefinition* task, const std::wstring& user, const std::wstring& program,
            const std::wstring& arguments) {
    win::ComPtr<IPrincipal> principal;
    const win::Bstr userId = MakeBstr(user);
    if (!userId || FAILED(task->get_Principal(principal.Put())) || !principal ||
        FAILED(principal->put_UserId(userId.get())) ||
        FAILED(principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN)) ||
        FAILED(principal->put_RunLevel(TASK_RUNLEVEL_LUA)))
        return false;
    win::ComPtr<ITaskSettings> settings;
    const win::Bstr noLimit = MakeBstr(L"PT0S");
    if (!noLimit || FAILED(task->get_Settings(settings.Put())) || !settings ||
        !Succeeded(settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)) ||
        !Succeeded(settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)) ||
        !Succeeded(settings->put_ExecutionTimeLimit(noLimit.get())) ||
        !Succeeded(settings->put_MultipleInstances(TASK_INSTANCES_PARALLEL)))
        return false;
    win::ComPtr<IActionCollection> actions;
    win::ComPtr<IAction> action;
    win::ComPtr<IExecAction> exec;
    // Quoted: the scheduler would otherwise take a path with blanks as a program and arguments.
    const win::Bstr path = MakeBstr(L"\"" + program + L"\"");
    if (!path || FAILED(task->get_Actions(actions.Put())) || !actions ||
        FAILED(actions->Create(TASK_ACTION_EXEC, action.Put())) || !action ||
        FAILED(action->QueryInterface(kIidExecAction, exec.PutVoid())) ||
        FAILED(exec->put_Path(path.get())))
        return false;
    if (!arguments.empty()) {
        const win::Bstr args = MakeBstr(arguments);
        if (!args || FAILED(exec->put_Arguments(args.get())))
            return false;
    }
    return true;
}

// Waits, within a bound, until the instance has left the queue (running or already done).
void AwaitStart(IRunningTask* running) {
    for (int waited = 0; waited < kStartWaitMs; waited += 100) {
        if (FAILED(running->Refresh()))
            return; // the instance is gone: it ran
        TASK_STATE state = TASK_STATE_UNKNOWN;
        if (FAILED(running->get_State(&state)) || state != TASK_STATE_QUEUED)
            return;
        Sleep(100);
    }
}

} // namespace

bool StartAsSessionUser(const std::wstring& program, const std::wstring& arguments) {
    if (program.empty() || program.find(L'"') != std::wstring::npos)
        return false;
    const std::wstring user = SessionUser();
    const std::wstring name = UnguessableName();
    if (user.empty() || name.empty())
        return false;
    const win::ComScope com(COINIT_MULTITHREADED);
    win::ComPtr<ITaskService> service;
    if (FAILED(late::CoCreateInstance(kClsidTaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                      kIidTaskService, service.PutVoid())) ||
        !service)
        return false;
    win::Variant none;
    if (FAILED(service->Connect(none.v, none.v, none.v, none.v)))
        return false;
    win::ComPtr<ITaskFolder> folder;
    if (!OurFolder(service.get(), folder))
        return false;
    win::ComPtr<ITaskDefinition> task;
    if (FAILED(service->NewTask(0, task.Put())) || !task ||
        !Define(task.get(), user, program, arguments))
        return false;
    const win::Bstr taskName = MakeBstr(name);
    win::Variant userId, sddl;
    userId.v.vt = VT_BSTR;
    userId.v.bstrVal = late::SysAllocString(user.c_str());
    sddl.v.vt = VT_BSTR;
    sddl.v.bstrVal = late::SysAllocString(kTaskSddl);
    if (!taskName || !userId.v.bstrVal || !sddl.v.bstrVal)
        return false;
    // TASK_CREATE alone: a task of that name that exists already is an error, never replaced.
    win::ComPtr<IRegisteredTask> registered;
    if (FAILED(folder->RegisterTaskDefinition(taskName.get(), task.get(), TASK_CREATE, userId.v,
                                              none.v, TASK_LOGON_INTERACTIVE_TOKEN, sddl.v,
                                              registered.Put())) ||
        !registered)
        return false;
    win::ComPtr<IRunningTask> running;
    const bool ran = SUCCEEDED(registered->Run(none.v, running.Put()));
    if (ran && running)
        AwaitStart(running.get());
    folder->DeleteTask(taskName.get(), 0);
    return ran;
}

bool OpenPageAsSessionUser(const std::string& url) {
    const std::wstring address = Widen(url);
    if (address.empty() || address.find_first_of(L" \t\"") != std::wstring::npos)
        return false;
    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    return StartAsSessionUser(std::wstring(system, n) + L"\\rundll32.exe",
                              L"url.dll,FileProtocolHandler " + address);
}

} // namespace dorvex
