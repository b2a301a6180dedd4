// What the installer does with the install folder it finds, before it writes anything.
#include <gtest/gtest.h>

#include "install_folder.h"

namespace dorvex::setup {
namespace {

TEST(InstallFolder, DecisionTable) {
    using A = FolderAction;
    struct Case {
        const char* name;
        FolderFacts facts; // exists, isDirectory, isReparsePoint, volumeKeepsAcls
        FolderAction want;
        int exitCode;
    };
    const Case cases[] = {
        {"none yet, NTFS", {false, false, false, true}, A::Create, kHelperDone},
        {"none yet, FAT", {false, false, false, false}, A::RefuseNoAcls, kHelperNoAcls},
        {"an earlier version's folder", {true, true, false, true}, A::Protect, kHelperDone},
        {"a junction to another folder",
         {true, true, true, true},
         A::RefuseReparsePoint,
         kHelperReparsePoint},
        {"a symbolic link to a file",
         {true, false, true, true},
         A::RefuseReparsePoint,
         kHelperReparsePoint},
        {"a junction on FAT is still a link",
         {true, true, true, false},
         A::RefuseReparsePoint,
         kHelperReparsePoint},
        {"a folder on exFAT", {true, true, false, false}, A::RefuseNoAcls, kHelperNoAcls},
        {"a file in its place", {true, false, false, true}, A::RefuseNotAFolder, kHelperNotAFolder},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideInstallFolder(c.facts), c.want) << c.name;
        EXPECT_EQ(ExitFor(DecideInstallFolder(c.facts)), c.exitCode) << c.name;
    }
}

} // namespace
} // namespace dorvex::setup
