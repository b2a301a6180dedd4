// Which downloaded loader a launcher takes: the decision on the two signatures, and what a
// refused download leaves behind.
#include "launcher_fixture.h"
#include "net/loader_trust.h"
#include "ui/messages.h"

namespace dorvex::test {
namespace {

using S = SignatureInfo::Status;
// No signature: the default status with both names empty.
const SignatureInfo kUnsigned{};
// The identity a launcher signed this way pins, and the only loader identity such a launcher
// accepts.
const SignatureInfo kOurs{S::Trusted, "Dorvex", "DorvexLauncher"};
// Our names, but a signature the system refuses: a changed byte and an untrusted chain look
// the same from here.
const SignatureInfo kOursRefused{S::Refused, "Dorvex", "DorvexLauncher"};
// These are trusted signatures whose organisation, common name or both differ from kOurs or are
// empty. A signed launcher must refuse each as another publisher.
const SignatureInfo kOtherPublisher{S::Trusted, "Someone Else", "Not Dorvex"};
const SignatureInfo kOtherName{S::Trusted, "Dorvex", "Another product"};
const SignatureInfo kNoSubject{S::Trusted, "", ""};
const SignatureInfo kNoOrganization{S::Trusted, "", "DorvexLauncher"};
// The same text joined with "/" as kOurs would be, split elsewhere.
const SignatureInfo kSplitElsewhere{S::Trusted, "Dorvex/DorvexLauncher", ""};
// The organisation is longer than "Dorvex" by a NUL and more bytes. Names are compared over their
// full length, so this differs from kOurs.
const SignatureInfo kOursNulTail{S::Trusted, std::string("Dorvex\0evil", 11), "DorvexLauncher"};
// Names past 256 characters. kLongOursCut differs only in its last character, so a comparison cut
// at a fixed length could not tell the two apart.
const SignatureInfo kLongOurs{S::Trusted, std::string(300, 'D'), std::string(300, 'L')};
const SignatureInfo kLongOursCut{S::Trusted, std::string(300, 'D'),
                                 std::string(299, 'L') + "X"}; // differs past 256 characters

// One row of the decision: whether the build was made signed, the launcher's own signature, the
// loader's signature, and the verdict expected.
struct TrustCase {
    const char* name;
    bool builtSigned;
    SignatureInfo launcher, loader;
    LoaderTrust want;
};

// Unsigned with no own signature, the launcher accepts any loader. Built signed, it needs a
// trusted, named, NUL-free signature of its own, else LauncherUnverified. Any launcher pinning its
// subject then requires a trusted loader signature, with both names matching.
TEST(LoaderTrust, DecisionTable) {
    const TrustCase cases[] = {
        // A developer's build, made unsigned.
        {"unsigned launcher, unsigned loader", false, kUnsigned, kUnsigned, LoaderTrust::Accepted},
        {"unsigned launcher, stranger's loader", false, kUnsigned, kOtherPublisher,
         LoaderTrust::Accepted},
        {"unsigned launcher, broken signature", false, kUnsigned, kOursRefused,
         LoaderTrust::Accepted},
        // A build made signed, as every shipped one is.
        {"signed launcher, our loader", true, kOurs, kOurs, LoaderTrust::Accepted},
        {"signed launcher, unsigned loader", true, kOurs, kUnsigned, LoaderTrust::Unsigned},
        {"signed launcher, another publisher", true, kOurs, kOtherPublisher,
         LoaderTrust::OtherPublisher},
        {"signed launcher, same organisation, other name", true, kOurs, kOtherName,
         LoaderTrust::OtherPublisher},
        {"signed launcher, subject unreadable", true, kOurs, kNoSubject,
         LoaderTrust::OtherPublisher},
        {"signed launcher, no organisation", true, kOurs, kNoOrganization,
         LoaderTrust::OtherPublisher},
        {"signed launcher, the joined names split elsewhere", true, kOurs, kSplitElsewhere,
         LoaderTrust::OtherPublisher},
        {"signed launcher, a NUL after our organisation", true, kOurs, kOursNulTail,
         LoaderTrust::OtherPublisher},
        {"signed launcher, long names equal in full", true, kLongOurs, kLongOurs,
         LoaderTrust::Accepted},
        {"signed launcher, long names differing past 256", true, kLongOurs, kLongOursCut,
         LoaderTrust::OtherPublisher},
        {"signed launcher, our names but refused", true, kOurs, kOursRefused,
         LoaderTrust::NotTrusted},
        // Fails closed: a build made signed that cannot vouch for itself takes nothing.
        {"built signed, own signature unreadable, our loader", true, kUnsigned, kOurs,
         LoaderTrust::LauncherUnverified},
        {"built signed, own signature unreadable, unsigned loader", true, kUnsigned, kUnsigned,
         LoaderTrust::LauncherUnverified},
        {"built signed, own chain not trusted, our loader", true, kOursRefused, kOurs,
         LoaderTrust::LauncherUnverified},
        {"built signed, own subject unreadable, loader without subject", true, kNoSubject,
         kNoSubject, LoaderTrust::LauncherUnverified},
        {"built signed, a NUL in its own name", true, kOursNulTail, kOursNulTail,
         LoaderTrust::LauncherUnverified},
        // An unsigned build that was signed afterwards still pins its own subject.
        {"signed afterwards, stranger's loader", false, kOurs, kOtherPublisher,
         LoaderTrust::OtherPublisher},
    };
    for (const TrustCase& c : cases)
        EXPECT_EQ(DecideLoaderTrust(c.builtSigned, c.launcher, c.loader), c.want) << c.name;
}

class TrustedUpdate : public LauncherTest {
protected:
    // The old copy holds a NUL and a non-text byte. The byte-for-byte comparisons would therefore
    // catch a truncated or rewritten file.
    const std::string kOld = std::string("MZ old loader\0\x01", 15);
    const std::string kProgram = std::string("MZ") + std::string(0x3A, '\0') +
                                 std::string("\x40\0\0\0", 4) + std::string("PE\0\0", 4) +
                                 "new loader";
    void SetUp() override {
        WriteFile(kLoaderPath, kOld);
        fake.fileVersions[kLoaderPath] = {1, 0, 0, 0};
        fake.AnswerText(kVersion, "1.0.0.1");
        fake.AnswerText(kLoader, kProgram);
    }
    BOOL Check() { return dlg.CheckLoaderUpdate(kLoader, kLoaderFileName); }
};

// Each refused loader gives FALSE, one server-error box, kOld intact and no temporary file. Once
// kOurs is registered for the downloaded bytes, the same check succeeds with no box.
TEST_F(TrustedUpdate, ASignedLauncherRefusesAnyLoaderButItsPublishersAndKeepsTheOld) {
    fake.builtSigned = true;
    fake.ownSignature = kOurs;
    for (const SignatureInfo& loader : {kUnsigned, kOtherPublisher, kOursRefused}) {
        fake.boxes.clear();
        // The fake looks signatures up by file content. Clearing the map makes the download
        // unsigned, and an entry gives it that signature.
        if (loader == kUnsigned)
            fake.signaturesByContent.clear();
        else
            fake.signaturesByContent[kProgram] = loader;
        EXPECT_EQ(Check(), FALSE) << loader.organization << "/" << loader.commonName;
        EXPECT_EQ(fake.boxes, std::vector<std::string>{std::string(kServerErrorText) + "|0x30"});
        EXPECT_EQ(ReadFile(kLoaderPath), kOld) << "the installed loader, byte for byte";
        EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"LauncherLoader.exe"})
            << "no temporary file";
    }
    fake.signaturesByContent[kProgram] = kOurs;
    fake.boxes.clear();
    EXPECT_EQ(Check(), TRUE);
    EXPECT_TRUE(fake.boxes.empty());
    EXPECT_EQ(ReadFile(kLoaderPath), kProgram);
}

// The fixture's defaults apply here: a build not made signed, no own signature, and no signature
// entry for the download.
TEST_F(TrustedUpdate, AnUnsignedBuildTakesAnUnsignedLoader) {
    EXPECT_EQ(Check(), TRUE);
    EXPECT_EQ(ReadFile(kLoaderPath), kProgram);
    EXPECT_EQ(fake.Count("TempFile#1 signature"), 0u) << "nothing to pin to: no signature read";
}

// Each of a missing, refused or nameless own signature makes the check fail closed. Even a loader
// signed as kOurs is refused with the server-error box, and kOld stays.
TEST_F(TrustedUpdate, ABuildMadeSignedThatCannotReadItsOwnSignatureTakesNoLoader) {
    fake.builtSigned = true;
    fake.signaturesByContent[kProgram] = kOurs;
    for (const SignatureInfo& own : {kUnsigned, kOursRefused, kNoSubject}) {
        fake.ownSignature = own;
        fake.boxes.clear();
        EXPECT_EQ(Check(), FALSE);
        EXPECT_EQ(fake.boxes, std::vector<std::string>{std::string(kServerErrorText) + "|0x30"});
        EXPECT_EQ(ReadFile(kLoaderPath), kOld) << "the installed loader, byte for byte";
        EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"LauncherLoader.exe"})
            << "no temporary file";
    }
}

// The downloaded loader is checked and put in place through the one handle that wrote it,
// never reopened or moved by its name, so nobody can swap the file in between.
TEST_F(TrustedUpdate, TheLoaderIsCheckedAndReplacedThroughTheHandleThatWroteIt) {
    fake.builtSigned = true;
    fake.ownSignature = kOurs;
    fake.signaturesByContent[kProgram] = kOurs;
    ASSERT_EQ(Check(), TRUE);
    // Only the temporary file's calls are kept, in order. Another handle number, or a signature
    // read after the replace, would break the match.
    std::vector<std::string> tempCalls;
    for (const std::string& c : fake.calls)
        if (c.rfind("TempFile#", 0) == 0)
            tempCalls.push_back(c);
    EXPECT_EQ(tempCalls, (std::vector<std::string>{"TempFile#1 create", "TempFile#1 signature",
                                                   "TempFile#1 replace " + kLoaderPath}));
    EXPECT_EQ(ReadFile(kLoaderPath), kProgram);
}

} // namespace
} // namespace dorvex::test
