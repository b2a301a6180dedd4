// The two HTTP operations over the scripted backend: the line rule, the copy loop, and what a
// failing download leaves behind.
#include "net/http.h"

#include "test_support.h"

namespace dorvex::test {
namespace {

// Drives FetchUrlText, TextAnswer and DownloadUrlToFile against the scripted fake from FakeTest.
// Each test first scripts what kUrl answers, using fake.Answer, AnswerText or Unreachable. It then
// calls the operation and checks the returned text or the written file, the read sizes and time
// budgets the fake recorded, and what is left in C:\VALMOR. Parameterised suites hold the tables
// of line bodies, copy sizes and server timings. Single tests cover error statuses, refusals and
// missing folders. Time is read from fake.now, so every timing expectation is an exact millisecond
// value.
constexpr const char* kUrl = "http://server.test/answer";
constexpr const char* kTarget = "C:\\VALMOR\\file.bin";

// One row: a scripted body and the text FetchUrlText must return for it. The name is also the test
// name, through PrintTo and the generator lambda below.
struct LineCase {
    const char* name;
    std::string body;
    std::string text;
};

// Test names (and what ctest lists) carry the case's name, never a dump of its bytes, which
// holds heap addresses and changes from build to build.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineRule : public FakeTest, public ::testing::WithParamInterface<LineCase> {};

// The expected text is the body with every '\r' and '\n' removed wherever they sit, so
// "12,34\r\n1\r\n" becomes "12,341". Lines are joined, not split, and spaces, a byte order mark
// and other bytes pass through unchanged.
TEST_P(LineRule, FetchUrlTextDropsEveryCrAndLfAndNothingElse) {
    fake.AnswerText(kUrl, GetParam().body);
    EXPECT_EQ(FetchUrlText(kUrl), GetParam().text);
}

// The closing lambda names each instance after LineCase::name, so the names must be unique and
// valid as identifiers. LongBodyAcrossReads puts 5000 bytes before the line break so the body
// spans more than one read.
INSTANTIATE_TEST_SUITE_P(
    Bodies, LineRule,
    ::testing::Values(LineCase{"CrLfEnding", "1\r\n", "1"},
                      LineCase{"TwoLinesJoined", "12,34\r\n1\r\n", "12,341"},
                      LineCase{"LoneCr", "a\rb", "ab"}, LineCase{"LfLfX", "\n\nx", "x"},
                      LineCase{"SpacesKept", " 1 ", " 1 "}, LineCase{"Empty", "", ""},
                      LineCase{"ByteOrderMarkKept",
                               "\xEF\xBB\xBF"
                               "1\r\n",
                               "\xEF\xBB\xBF"
                               "1"},
                      LineCase{"Cp949BytesUntouched", "\xB3\xD7\r\n", "\xB3\xD7"},
                      LineCase{"LongBodyAcrossReads", std::string(5000, 'a') + "\r\n" + "b",
                               std::string(5000, 'a') + "b"}),
    [](const auto& info) { return std::string(info.param.name); });

using Http = FakeTest;

// A 404 answer is still returned as text with its line breaks dropped. FetchUrlText does not look
// at the status, while DownloadUrlToFile below refuses 4xx and 5xx answers.
TEST_F(Http, FetchUrlTextReturnsErrorPagesUnchanged) {
    fake.Answer(kUrl, {404, "<html>\r\n<p>missing</p>\r\n</html>"});
    EXPECT_EQ(FetchUrlText(kUrl), "<html><p>missing</p></html>");
}

// The exception must carry the fake's error code in m_dwError and must yield a message through
// GetErrorMessage. The FAIL after the call catches the case where the call returns normally
// instead of throwing.
TEST_F(Http, FetchUrlTextRaisesTheNetworkErrorWhenUnreachable) {
    fake.Unreachable(kUrl);
    try {
        FetchUrlText(kUrl);
        FAIL() << "no exception";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.m_dwError, 12029u);
        std::string text;
        EXPECT_TRUE(e.GetErrorMessage(text));
    }
}

// A transfer that breaks partway raises CInternetException rather than returning whatever text had
// arrived.
TEST_F(Http, FetchUrlTextRaisesWhenTheTransferBreaks) {
    fake.Answer(kUrl, {200, "12345678", false, 4});
    EXPECT_THROW(FetchUrlText(kUrl), CInternetException);
}

// One byte over kMaxTextAnswer throws; the answer is not truncated to the limit.
TEST_F(Http, FetchUrlTextRefusesAnAnswerOverOneMebibyte) {
    fake.AnswerText(kUrl, std::string(kMaxTextAnswer + 1, 'x'));
    EXPECT_THROW(FetchUrlText(kUrl), CInternetException);
}

// The limit counts only the text that is kept. kMaxTextAnswer bytes plus four line-break bytes are
// accepted and come back at exactly kMaxTextAnswer, so the line breaks do not count toward it.
TEST_F(Http, FetchUrlTextAcceptsExactlyOneMebibyteOfTextPlusLineBreaks) {
    std::string body(kMaxTextAnswer, 'x');
    body += "\r\n\r\n";
    fake.AnswerText(kUrl, body);
    EXPECT_EQ(FetchUrlText(kUrl).size(), kMaxTextAnswer);
}

// Body size and the exact sequence of read sizes the fake must record, ending with the zero-byte
// read that finds the end of the body.
struct CopyCase {
    const char* name;
    size_t size;
    std::vector<size_t> reads;
};

void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyLoop : public FakeTest, public ::testing::WithParamInterface<CopyCase> {};

// The body byte at i is i*7+3, so neighbouring bytes differ and a dropped or misplaced chunk
// changes the file. Tracing 10000 bytes: reads of 4096 and 4096, then 10000-8192=1808, then a read
// of 0 that ends the loop.
TEST_P(CopyLoop, StoresTheBodyExactlyInReadsOfAtMost4096) {
    std::string body(GetParam().size, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + 3);
    fake.AnswerText(kUrl, body);
    MakeFolder("C:\\VALMOR");
    EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget), TRUE);
    EXPECT_EQ(ReadFile(kTarget), body);
    EXPECT_EQ(fake.bodyReads, GetParam().reads);
    // Only file.bin may remain in the folder, so no temporary file is left behind after a
    // successful copy.
    EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"file.bin"});
}

// The sizes sit on the read boundary: exactly 4096 takes one full read and then the zero read, and
// an empty body takes only the zero read.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CopyLoop,
    ::testing::Values(CopyCase{"TwoFullReadsAndARest", 10000, {4096, 4096, 1808, 0}},
                      CopyCase{"OneFullRead", 4096, {4096, 0}}, CopyCase{"Empty", 0, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty body is a success and empties an existing target; the old content is not kept.
TEST_F(Http, AnEmptyBodyEmptiesAnExistingTarget) {
    WriteFile(kTarget, "old content");
    fake.AnswerText(kUrl, "");
    EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget), TRUE);
    EXPECT_TRUE(Exists(kTarget));
    EXPECT_EQ(ReadFile(kTarget), "");
}

// An address that cannot be opened returns FALSE instead of throwing, unlike FetchUrlText, and
// leaves the old file untouched.
TEST_F(Http, AnOpenFailureLeavesTheTargetAlone) {
    WriteFile(kTarget, "old content");
    fake.Unreachable(kUrl);
    EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget), FALSE);
    EXPECT_EQ(ReadFile(kTarget), "old content");
}

// With no earlier target, an open failure creates no file at all.
TEST_F(Http, AnOpenFailureCreatesNoFile) {
    MakeFolder("C:\\VALMOR");
    fake.Unreachable(kUrl);
    EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget), FALSE);
    EXPECT_TRUE(FolderEntries("C:\\VALMOR").empty());
}

// Each status in the loop is treated like an unreachable address: the call returns FALSE, the old
// content is kept and no extra file appears. The target is rewritten on each pass so every status
// starts from the same state.
TEST_F(Http, AnErrorStatusCountsAsAnAddressThatCannotBeOpened) {
    for (int status : {400, 404, 500, 503}) {
        WriteFile(kTarget, "old content");
        fake.Answer(kUrl, {status, "<html>error</html>"});
        EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget), FALSE) << status;
        EXPECT_EQ(ReadFile(kTarget), "old content") << status;
        EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"file.bin"});
    }
}

// The old content holds a zero byte, kept by the explicit length of 7, so the byte-for-byte
// comparison would catch a copy cut short at that byte. A break partway through the 10000-byte
// body throws, and neither the partial body nor a temporary file may remain.
TEST_F(Http, ABrokenTransferKeepsThePreviousTargetByteForByteAndNoTemporaryFile) {
    const std::string old = std::string("MZ\0\x01old", 7);
    WriteFile(kTarget, old);
    fake.Answer(kUrl, {200, std::string(10000, 'n'), false, 5000});
    EXPECT_THROW(DownloadUrlToFile(kUrl, kTarget), CInternetException);
    EXPECT_EQ(ReadFile(kTarget), old);
    EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"file.bin"});
}

// A missing folder surfaces as CFileException from the write side, and the folder must not be
// created.
TEST_F(Http, AWriteIntoAMissingFolderRaisesTheFileError) {
    fake.AnswerText(kUrl, "body");
    EXPECT_THROW(DownloadUrlToFile(kUrl, "C:\\MISSING\\file.bin"), CFileException);
    EXPECT_FALSE(Exists("C:\\MISSING"));
}

// The optional check is handed the download as a string. Here it requires a first byte 'M', but
// "<html>..." starts with '<', so the call returns FALSE and the old target stays as it was.
TEST_F(Http, ABodyCheckThatRefusesDiscardsTheDownload) {
    WriteFile(kTarget, "old content");
    fake.AnswerText(kUrl, "<html>portal</html>");
    EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget, [](const std::string& h) { return h[0] == 'M'; }),
              FALSE);
    EXPECT_EQ(ReadFile(kTarget), "old content");
    EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"file.bin"});
}

// --- time bounds, on the fake clock ---------------------------------------------------------

// How a scripted server behaves in time, and when the caller must have given up (or finished).
struct TimingCase {
    const char* name;
    // The scripted server, built by Silent, Late, StalledBody or Trickle below.
    FakeAnswer answer;
    bool finishes;   // the operation completes normally
    uint64_t doneAt; // the fake clock when the operation returned or gave up
    bool opened;     // for a give-up: whether the address had opened (transfer error)
};

void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.name;
}

// Never opens: openDelayMs is kFakeForever, so only the timeout can end the wait.
FakeAnswer Silent() {
    FakeAnswer a{200, "1"};
    a.openDelayMs = kFakeForever;
    return a;
}
// Opens after ms milliseconds and then sends the one-byte body at once.
FakeAnswer Late(uint64_t ms) {
    FakeAnswer a{200, "1"};
    a.openDelayMs = ms;
    return a;
}
// Sends the first `sent` bytes of the body, ten bytes by default, and then nothing more.
FakeAnswer StalledBody(size_t sent, std::string body = "0123456789") {
    FakeAnswer a{200, std::move(body)};
    a.stallAfter = sent;
    return a;
}
// `size` bytes, one every `everyMs`.
FakeAnswer Trickle(size_t size, uint64_t everyMs) {
    FakeAnswer a{200, std::string(size, '1')};
    a.readSize = 1;
    a.readDelayMs = everyMs;
    return a;
}

class TextBound : public FakeTest, public ::testing::WithParamInterface<TimingCase> {};

// The clock starts at 1000, so doneAt is measured from the request rather than from zero. `opened`
// becomes true only if the TextAnswer constructor returned, which separates an open timeout from a
// read timeout. Every give-up must carry kErrorInternetTimeout.
TEST_P(TextBound, ATextAnswerIsGivenUpFifteenSecondsAfterTheRequest) {
    const TimingCase& c = GetParam();
    fake.Answer(kUrl, c.answer);
    fake.now = 1000;
    bool opened = false;
    try {
        TextAnswer answer(kUrl);
        opened = true;
        const CString text = answer.ReadToEnd();
        EXPECT_TRUE(c.finishes) << "finished with " << text;
    } catch (const CInternetException& e) {
        EXPECT_FALSE(c.finishes) << "gave up";
        EXPECT_EQ(e.m_dwError, kErrorInternetTimeout);
        EXPECT_EQ(opened, c.opened);
    }
    EXPECT_EQ(fake.now - 1000, c.doneAt);
}

// One fifteen-second budget covers the whole text answer. Trickle(1000, 2000) would need 2000 s,
// so it is given up at 15000. Trickle(7, 2000) ends at 7*2000 = 14000, inside the budget, and
// Late(14999) opens just inside it.
INSTANTIATE_TEST_SUITE_P(
    Servers, TextBound,
    ::testing::Values(TimingCase{"NeverAnswers", Silent(), false, 15000, false},
                      TimingCase{"HeadersThenNothing", StalledBody(0), false, 15000, true},
                      TimingCase{"HalfTheBodyThenNothing", StalledBody(5), false, 15000, true},
                      // A byte every 2 s keeps every read short, but the answer never completes.
                      TimingCase{"TrickleWithoutEnd", Trickle(1000, 2000), false, 15000, true},
                      TimingCase{"AnswersJustInTime", Late(14999), true, 14999, true},
                      TimingCase{"SlowTrickleThatEndsInTime", Trickle(7, 2000), true, 14000, true}),
    [](const auto& info) { return std::string(info.param.name); });

class DownloadBound : public FakeTest, public ::testing::WithParamInterface<TimingCase> {};

// An open failure returns FALSE, while a timeout after opening throws. The target keeps its old
// content unless the download finished, in which case it holds the answer body. The clock is not
// moved first, so doneAt is read as the absolute value of fake.now.
TEST_P(DownloadBound, ADownloadIsGivenUpWhenItDoesNotOpenOrStopsMoving) {
    const TimingCase& c = GetParam();
    const std::string old = "old content";
    WriteFile(kTarget, old);
    fake.Answer(kUrl, c.answer);
    BOOL result = FALSE;
    try {
        result = DownloadUrlToFile(kUrl, kTarget);
        EXPECT_EQ(result, c.finishes ? TRUE : FALSE);
        EXPECT_TRUE(c.finishes || !c.opened) << "an open failure returns FALSE";
    } catch (const CInternetException& e) {
        EXPECT_TRUE(c.opened && !c.finishes) << "threw";
        EXPECT_EQ(e.m_dwError, kErrorInternetTimeout);
    }
    EXPECT_EQ(fake.now, c.doneAt);
    EXPECT_EQ(ReadFile(kTarget), c.finishes ? c.answer.body : old);
    EXPECT_EQ(FolderEntries("C:\\VALMOR"), std::vector<std::string>{"file.bin"});
}

// The download's limit is per wait, not in total. Trickle(6, 10000) takes 60000 ms overall, but
// each byte arrives within 15 s, so it finishes. With 15001 ms between bytes, the first wait
// already exceeds the limit, so it gives up at 15000.
INSTANTIATE_TEST_SUITE_P(
    Servers, DownloadBound,
    ::testing::Values(TimingCase{"NeverAnswers", Silent(), false, 15000, false},
                      TimingCase{"OpensJustInTime", Late(14999), true, 14999, true},
                      // Silent for 15 s after the second byte.
                      TimingCase{"StallsMidBody", StalledBody(2), false, 15000, true},
                      // 6 bytes 10 s apart: a minute in all, but it never stops moving.
                      TimingCase{"SlowButMoving", Trickle(6, 10000), true, 60000, true},
                      TimingCase{"TooSlowToCount", Trickle(6, 15001), false, 15000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// fake.budgets records the timeout handed to each call. The open and the first read get 15000
// because no time has passed yet. Each later read gets what remains after 2 s per byte: 13000,
// 11000, and 9000 for the read that finds the end.
TEST_F(Http, EveryCallOfATextQueryGetsWhatIsLeftOfTheSameFifteenSeconds) {
    fake.Answer(kUrl, Trickle(3, 2000));
    fake.now = 500;
    EXPECT_EQ(FetchUrlText(kUrl), "111");
    // The open, three reads of one byte each 2 s apart, and the read that finds the end.
    EXPECT_EQ(fake.budgets, (std::vector<DWORD>{15000, 15000, 13000, 11000, 9000}));
}

// The same trickle as a download: each of the five calls gets the full 15000, even though 6000 ms
// pass in all.
TEST_F(Http, EveryReadOfADownloadGetsFifteenSecondsOfItsOwn) {
    MakeFolder("C:\\VALMOR");
    fake.Answer(kUrl, Trickle(3, 2000));
    EXPECT_EQ(DownloadUrlToFile(kUrl, kTarget), TRUE);
    EXPECT_EQ(fake.budgets, (std::vector<DWORD>{15000, 15000, 15000, 15000, 15000}));
}

} // namespace
} // namespace dorvex::test
