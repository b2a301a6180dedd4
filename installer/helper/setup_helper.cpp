// DorvexSetupHelper.exe: what the installer asks of the system and cannot say safely in its own
// script, and the uninstaller itself. The installer extracts it into its own folder under
// Program Files (made by this run, writable only by administrators), runs it elevated with
// ExecWait and reads its exit code (install_folder.h); what it did and why goes to the
// installer's log, opened each time without following a link.
//
//   DorvexSetupHelper.exe choose-folder LOG
//       Which drive: exit 20 for C:\VALMOR, 21 for D:\VALMOR (an install an installer made, on
//       a fixed drive, under a parent only administrators may change), 22/23 to refuse.
//
//   DorvexSetupHelper.exe install LOG DIR WORK
//       Builds a new folder beside DIR with the protected rights, fills it with new files
//       (WORK\DorvexLauncher.exe, this program as uninstall.exe, copies of the settings file and
//       of a loader the publisher signed), then swaps it in by renames: the old folder, if any,
//       goes whole into a new administrators-only folder beside it. Nothing in DIR afterwards
//       existed before this run.
//
//   DorvexSetupHelper.exe close-launchers LOG PROGRAM SECONDS
//       Ends every process whose image is PROGRAM, in any session: first by asking each of its
//       windows to close, then, for any still running after SECONDS, by ending it.
//
//   DorvexSetupHelper.exe task-xml LOG OUT PROGRAM
//       Writes the logon task's definition to OUT (a new file), with its security descriptor.
//
//   uninstall.exe [/S]
//       Installed as the install folder's uninstall.exe, it is the uninstaller: it runs in
//       place, returns only when it is done, with the installer's exit codes.
// NB: the launcher's headers before <windows.h>, whose macros would rewrite their names.
#include "install_folder.h"
#include "net/install_dir.h"
#include "net/loader_trust.h"
#include "setup_win.h"

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace dorvex::setup;

namespace {

// ---- The folder's work -----------------------------------------------------------------------

const wchar_t* const kLauncherName = L"DorvexLauncher.exe";
const wchar_t* const kUninstallName = L"uninstall.exe";

bool SameText(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Whether the loader in `file` carries the publisher's trusted signature: the launcher's own
// decision, against this program's signature (the same publisher signs both).
bool LoaderTrusted(HANDLE file, const std::wstring& path) {
    const std::wstring self = SelfPath();
    Handle own(CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr));
    if (!own)
        return false;
    const dorvex::SignatureInfo mine = dorvex::SignatureOf(own.get(), self);
    const dorvex::SignatureInfo loader = dorvex::SignatureOf(file, path);
    return dorvex::DecideLoaderTrust(DORVEX_BUILT_SIGNED != 0, mine, loader) ==
           dorvex::LoaderTrust::Accepted;
}

// Copies the settings file or a trusted loader from the old folder, read through one handle
// that nobody may write meanwhile, into a new file of the new folder.
void CarryOver(Log& log, const std::wstring& oldDir, HANDLE oldHandle, std::wstring_view name,
               const std::wstring& newDir, std::vector<std::wstring>& carried) {
    const std::wstring from = oldDir + L"\\" + std::wstring(name);
    Handle h(CreateFileW(from.c_str(), GENERIC_READ | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) {
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND)
            log.Say(L"not carried over, it cannot be read alone (left aside)", from, e);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info))
        return;
    EntryFacts f;
    f.isSettings = SameText(name, kSettingsName);
    f.isLoader = SameText(name, kLoaderName);
    f.isDirectory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    f.isReparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    f.links = info.nNumberOfLinks;
    f.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // NB: the file must be the old folder's own: a folder a user owns may have been swapped
    // for a junction since it was opened.
    const bool inside = IsInside(h.get(), oldHandle);
    if (f.isLoader && !f.isDirectory && !f.isReparsePoint)
        f.loaderTrusted = LoaderTrusted(h.get(), from);
    if (!inside || DecideCarry(f) != CarryAction::Copy) {
        log.Say(L"not carried over (a link, a file with other names, a folder, not the "
                L"publisher's, or not in the folder): left aside",
                from);
        return;
    }
    const std::wstring to = newDir + L"\\" + std::wstring(name);
    if (DWORD e = CopyThroughHandle(h.get(), to)) {
        log.Say(L"cannot copy", from, e);
        return;
    }
    carried.emplace_back(name);
    log.Say(L"carried over as a new copy", to);
}

int Install(Log& log, const std::wstring& dir, const std::wstring& work) {
    EnableBackupPrivileges();
    const SecurityDescriptor sd(dorvex::kInstallDirSddl);
    if (!sd) {
        log.Say(L"the folder's rights are not valid", dir, GetLastError());
        return kHelperFailed;
    }
    Handle old(OpenNoFollow(dir, READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE));
    if (!old) {
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) {
            log.Say(L"cannot open", dir, e);
            return kHelperFailed;
        }
    }
    FolderFacts facts;
    facts.volumeKeepsAcls = VolumeKeepsAcls(dir);
    if (old) {
        BY_HANDLE_FILE_INFORMATION info{};
        facts.exists = true;
        if (GetFileInformationByHandle(old.get(), &info)) {
            facts.isDirectory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            facts.isReparsePoint = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        }
    }
    const FolderAction action = DecideInstallFolder(facts);
    switch (action) {
    case FolderAction::RefuseReparsePoint:
        log.Say(L"refused, a link to another place", dir);
        return ExitFor(action);
    case FolderAction::RefuseNoAcls:
        log.Say(L"refused, the volume keeps no access lists (FAT or exFAT)", dir);
        return ExitFor(action);
    case FolderAction::RefuseNotAFolder:
        log.Say(L"refused, a file stands in the folder's place", dir);
        return ExitFor(action);
    case FolderAction::Create:
    case FolderAction::Replace:
        break;
    }

    // The new folder: under a name nobody can guess, and until it is in place with rights only
    // administrators have (users may not even read it), so nothing can be in it or hold it open
    // but what this run puts there. A handle to it held open from here keeps the new folder the
    // one that gets the install folder's rights once it has its name, wherever it moved.
    const SecurityDescriptor asideSd(kAsideSddl);
    std::wstring fresh = NewProtectedFolder(dir + L".new-", asideSd);
    if (fresh.empty()) {
        log.Say(L"cannot create a new folder beside", dir, GetLastError());
        return kHelperFailed;
    }
    log.Say(L"new folder", fresh);
    Handle freshHeld = OpenFolderForRights(fresh);
    auto abandon = [&](int code) {
        freshHeld = Handle(INVALID_HANDLE_VALUE);
        RemoveOwnFolder(fresh);
        return code;
    };
    if (!freshHeld) {
        log.Say(L"cannot open the new folder", fresh, GetLastError());
        return abandon(kHelperFailed);
    }
    if (DWORD e = CopyFileNew(work + L"\\" + kLauncherName, fresh + L"\\" + kLauncherName)) {
        log.Say(L"cannot write", fresh + L"\\" + kLauncherName, e);
        return abandon(kHelperFailed);
    }
    if (DWORD e = CopyFileNew(SelfPath(), fresh + L"\\" + kUninstallName)) {
        log.Say(L"cannot write", fresh + L"\\" + kUninstallName, e);
        return abandon(kHelperFailed);
    }
    std::vector<std::wstring> carried;
    if (action == FolderAction::Replace) {
        CarryOver(log, dir, old.get(), kSettingsName, fresh, carried);
        CarryOver(log, dir, old.get(), kLoaderName, fresh, carried);
    }
    old = Handle(INVALID_HANDLE_VALUE); // our own handle would keep the folder from moving

    // The swap: the old folder into a new administrators-only folder beside it, the new one
    // into its place. Between the two renames anyone may create the name again; whatever
    // stands there then goes aside as well, and the rename is tried again.
    std::wstring aside;
    std::wstring previous; // where the folder that was installed went
    // Once the previous folder has left, a failure must not leave its name free for anyone to
    // take while the logon task, the shortcut and the uninstall entry still point there.
    auto giveUp = [&](int code) {
        if (!previous.empty()) {
            if (MoveFileExW(previous.c_str(), dir.c_str(), 0)) {
                log.Say(L"the previous folder moved back", dir);
            } else {
                log.Say(L"cannot move the previous folder back; it stays in", previous,
                        GetLastError());
                return abandon(kHelperFolderLost);
            }
        }
        if (!aside.empty())
            RemoveDirectoryW(aside.c_str());
        return abandon(code);
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        DWORD moveOld = 0;
        const DWORD present = GetFileAttributesW(dir.c_str());
        if (present != INVALID_FILE_ATTRIBUTES) {
            if (aside.empty()) {
                aside = NewProtectedFolder(dir + L".old-", asideSd);
                if (aside.empty()) {
                    log.Say(L"cannot create a folder to move the old one into", dir,
                            GetLastError());
                    return abandon(kHelperFailed);
                }
            }
            const std::wstring target =
                aside + L"\\VALMOR" + (attempt ? L"-" + std::to_wstring(attempt) : L"");
            moveOld = MoveFileExW(dir.c_str(), target.c_str(), 0) ? 0 : GetLastError();
            if (!moveOld) {
                log.Say(L"the previous folder moved aside to", target);
                if (attempt == 0 && action == FolderAction::Replace)
                    previous = target;
            }
        }
        const DWORD moveNew =
            moveOld ? 0 : (MoveFileExW(fresh.c_str(), dir.c_str(), 0) ? 0 : GetLastError());
        switch (DecideSwap(moveOld, moveNew)) {
        case SwapOutcome::Done: {
            // In place: now users may read and run it, and what is inside inherits that.
            if (const DWORD e = SetFolderRights(freshHeld.get(), sd)) {
                log.Say(L"cannot give the new folder its rights", dir, e);
                return kHelperFailed;
            }
            log.Say(L"the new folder is in place", dir);
            TidyAside(log, aside, carried);
            return kHelperDone;
        }
        case SwapOutcome::RetryRace:
            log.Say(L"something took the folder's name meanwhile; moving it aside too", dir);
            continue;
        case SwapOutcome::RefuseInUse:
            log.Say(L"refused: the folder is held open, and an installer never takes a folder "
                    L"over in place",
                    dir, moveOld);
            LogHolders(log, dir);
            return giveUp(kHelperInUse);
        case SwapOutcome::Failed:
            log.Say(L"cannot move the folders", dir, moveOld ? moveOld : moveNew);
            return giveUp(kHelperFailed);
        }
    }
    log.Say(L"the folder's name keeps being taken", dir);
    return giveUp(kHelperFailed);
}

// ---- Which drive -----------------------------------------------------------------------------

int ChooseFolder(Log& log) {
    const DriveDFacts d = ReadDriveD();
    const DriveChoice choice = ChooseDrive(d);
    const wchar_t* why = L"";
    switch (choice) {
    case DriveChoice::DriveC:
        why = d.exists ? L"D:\\VALMOR was not made by an installer (owner or rights): C:\\VALMOR"
                       : L"no D:\\VALMOR: C:\\VALMOR";
        break;
    case DriveChoice::DriveD:
        why = L"D:\\VALMOR is an earlier install: D:\\VALMOR";
        break;
    case DriveChoice::RefuseRemovable:
        why = L"refused: D:\\VALMOR is an earlier install on a drive that is not fixed";
        break;
    case DriveChoice::RefuseParent:
        why = L"refused: D:\\VALMOR's parent lets others than administrators rename its "
              L"entries or change its rights";
        break;
    }
    if (d.exists)
        log.Say(L"D:\\VALMOR as read",
                std::wstring(L"folder ") + (d.isDirectory ? L"yes" : L"no") + L", link " +
                    (d.isReparsePoint ? L"yes" : L"no") + L", owner Administrators or SYSTEM " +
                    (d.ownerIsAdmins ? L"yes" : L"no") + L", the installer's rights " +
                    (d.daclIsInstallers ? L"yes" : L"no") + L", fixed drive " +
                    (d.fixedDrive ? L"yes" : L"no") + L", parent only administrators " +
                    (d.parentOnlyAdmins ? L"yes" : L"no"));
    log.Say(L"install folder", why);
    return ExitFor(choice);
}

// ---- The logon task --------------------------------------------------------------------------

int TaskXml(Log& log, const std::wstring& out, const std::wstring& program) {
    const std::wstring xml = LogonTaskXml(program);
    if (DWORD e = WriteNewFile(out, xml.data(), DWORD(xml.size() * sizeof(wchar_t)))) {
        log.Say(L"cannot write the task's definition", out, e);
        return kHelperFailed;
    }
    return kHelperDone;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // NB: first of all: no DLL this program loads later may come from its own folder or the
    // current one.
    RestrictDllSearch();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return kHelperUsage;
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    if (SameText(FileNameOf(SelfPath()), kUninstallName))
        return Uninstall(args);
    if (args.size() < 3)
        return kHelperUsage;
    Log log(args[2]);
    const std::wstring& command = args[1];
    if (command == L"choose-folder" && args.size() == 3)
        return ChooseFolder(log);
    if (command == L"install" && args.size() == 5)
        return Install(log, args[3], args[4]);
    if (command == L"close-launchers" && args.size() == 5)
        return CloseLaunchers(log, args[3], DWORD(_wtoi(args[4].c_str())));
    if (command == L"task-xml" && args.size() == 5)
        return TaskXml(log, args[3], args[4]);
    return kHelperUsage;
}
