// Which downloaded loader a launcher takes: the decision on the two signatures, and what a
// refused download leaves behind.
#include "launcher_fixture.h"
#include "net/loader_trust.h"
#include "ui/messages.h"

namespace dorvex::test {
namespace {

using S = SignatureInfo::Status;
const SignatureInfo kUnsigned{};
const SignatureInfo kOurs{S::Trusted, "Dorvex/DorvexLauncher"};
const SignatureInfo kOursRefused{S::Refused, "Dorvex/DorvexLauncher"}; // untrusted chain
const SignatureInfo kOtherPublisher{S::Trusted, "Someone Else/Not Dorvex"};
const SignatureInfo kOtherName{S::Trusted, "Dorvex/Another product"};
const SignatureInfo kDigestWrong{S::Refused, "Dorvex/DorvexLauncher"}; // a byte changed
const SignatureInfo kNoSubject{S::Trusted, ""};

struct TrustCase {
    const char* name;
    SignatureInfo launcher, loader;
    LoaderTrust want;
};

TEST(LoaderTrust, DecisionTable) {
    const TrustCase cases[] = {
        {"unsigned launcher, unsigned loader", kUnsigned, kUnsigned, LoaderTrust::Accepted},
        {"unsigned launcher, stranger's loader", kUnsigned, kOtherPublisher, LoaderTrust::Accepted},
        {"unsigned launcher, broken signature", kUnsigned, kDigestWrong, LoaderTrust::Accepted},
        {"signed launcher, our loader", kOurs, kOurs, LoaderTrust::Accepted},
        {"signed launcher, unsigned loader", kOurs, kUnsigned, LoaderTrust::Unsigned},
        {"signed launcher, another publisher", kOurs, kOtherPublisher, LoaderTrust::OtherPublisher},
        {"signed launcher, same organisation, other name", kOurs, kOtherName,
         LoaderTrust::OtherPublisher},
        {"signed launcher, subject unreadable", kOurs, kNoSubject, LoaderTrust::OtherPublisher},
        {"signed launcher, digest wrong", kOurs, kDigestWrong, LoaderTrust::NotTrusted},
        {"signed launcher, loader's chain not trusted", kOurs, kOursRefused,
         LoaderTrust::NotTrusted},
        // The launcher's own chain may be one the system does not trust (a test certificate on
        // Windows): the pin to its subject still holds.
        {"untrusted launcher, our loader", kOursRefused, kOurs, LoaderTrust::Accepted},
        {"untrusted launcher, stranger's loader", kOursRefused, kOtherPublisher,
         LoaderTrust::OtherPublisher},
    };
    for (const TrustCase& c : cases)
        EXPECT_EQ(DecideLoaderTrust(c.launcher, c.loader), c.want) << c.name;
}

class TrustedUpdate : public LauncherTest {
protected:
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

TEST_F(TrustedUpdate, ASignedLauncherRefusesAnyLoaderButItsPublishersAndKeepsTheOld) {
    fake.ownSignature = kOurs;
    for (const SignatureInfo& loader : {kUnsigned, kOtherPublisher, kDigestWrong}) {
        fake.boxes.clear();
        if (loader == kUnsigned)
            fake.signaturesByContent.clear();
        else
            fake.signaturesByContent[kProgram] = loader;
        EXPECT_EQ(Check(), FALSE) << loader.subject;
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

TEST_F(TrustedUpdate, AnUnsignedLauncherTakesAnUnsignedLoaderAsBefore) {
    EXPECT_EQ(Check(), TRUE);
    EXPECT_EQ(ReadFile(kLoaderPath), kProgram);
    EXPECT_EQ(fake.Count("FileSignature"), 0u) << "nothing to pin to: no signature is read";
}

} // namespace
} // namespace dorvex::test
