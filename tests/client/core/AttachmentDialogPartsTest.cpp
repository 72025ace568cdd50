// The attachment dialog's records and the texts of the MIME type dialogs.
#include "client/core/MimeTypeTexts.h"
#include "client/core/SendAttachmentList.h"
#include "platform/AppError.h"
#include "store/TMimeManager.h"
#include "support/ScratchEnvironment.h"

namespace {
// Each test gets its own scratch directory and a MIME table built on the file mime.def inside it,
// so no test sees another test's table.
class AttachmentDialogParts : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because Dir() names the directory it makes.
        ScratchEnvironment::SetUp();
        // The table is created here rather than in the member initializer, because Dir() is only
        // ready once the base SetUp has run.
        table = std::make_unique<TMimeManager>(Dir() + "mime.def");
    }
    std::unique_ptr<TMimeManager> table;
};

// Sets only the three fields that Add is expected to fill. Every other field of the record keeps
// its default value.
TSendAttachment Record(const std::string& path, const std::string& type, const std::string& name)
{
    TSendAttachment r;
    r.FilePath = path;
    r.ContentType = type;
    r.Name = name;
    return r;
}
} // namespace

TEST_F(AttachmentDialogParts, AddedFilesGetTheirTableTypeAndNameAndPathsCompareExactly)
{
    SendAttachmentList list;
    using R = SendAttachmentList::AddResult;
    // The type lookup ignores the extension's case. ".GIF" still gives image/gif, as the first
    // record shows.
    EXPECT_EQ(list.Add("/home/u/Picture.GIF", *table), R::Added);
    // An extension missing from the table, and a file with no extension at all, both fall back to
    // application/octet-stream. The record's name is the last part of the path.
    EXPECT_EQ(list.Add("/home/u/notes.xyz", *table), R::Added);
    EXPECT_EQ(list.Add("/home/u/README", *table), R::Added);
    // Another file on this system, not the same one in other letters.
    EXPECT_EQ(list.Add("/home/u/picture.gif", *table), R::Added);
    // Only exactly the same path text counts as already attached, so this call adds no fifth
    // record.
    EXPECT_EQ(list.Add("/home/u/Picture.GIF", *table), R::AlreadyAttached);
    ASSERT_EQ(list.Records.size(), 4u);
    EXPECT_EQ(list.Records[0], Record("/home/u/Picture.GIF", "image/gif", "Picture.GIF"));
    EXPECT_EQ(list.Records[1], Record("/home/u/notes.xyz", "application/octet-stream", "notes.xyz"));
    EXPECT_EQ(list.Records[2], Record("/home/u/README", "application/octet-stream", "README"));
    // IndexOf compares paths exactly. It returns -1 when no record matches, even when the path
    // differs only in the case of a directory name.
    EXPECT_EQ(list.IndexOf("/home/u/picture.gif"), 3);
    EXPECT_EQ(list.IndexOf("/HOME/u/picture.gif"), -1);
}

TEST_F(AttachmentDialogParts, TheFiftyFirstFileAndOverLongPathsAreRefused)
{
    SendAttachmentList list;
    // kMaxAttachments is 50, which the size check after the refused call confirms.
    for (int i = 1; i <= SendAttachmentList::kMaxAttachments; ++i)
        ASSERT_EQ(list.Add("/f/" + std::to_string(i) + ".txt", *table), SendAttachmentList::AddResult::Added);
    // Once the list holds 50 records, a 51st new path gets Full and adds nothing.
    EXPECT_EQ(list.Add("/f/51.txt", *table), SendAttachmentList::AddResult::Full);
    EXPECT_EQ(list.Records.size(), 50u);
    // A path already there is no new record, full or not.
    EXPECT_EQ(list.Add("/f/7.txt", *table), SendAttachmentList::AddResult::AlreadyAttached);
    // Removing one record frees a slot, so the next two adds are judged by path length alone.
    list.Remove(0);
    // "/" plus 255 characters makes a 256-character path, which is refused. The 255-character path
    // on the next line is accepted, so 255 is the longest path allowed.
    EXPECT_EQ(list.Add("/" + std::string(255, 'p'), *table), SendAttachmentList::AddResult::PathTooLong);
    EXPECT_EQ(list.Add("/" + std::string(254, 'p'), *table), SendAttachmentList::AddResult::Added);
}

TEST_F(AttachmentDialogParts, EditsKeepTheTypeWhenNoneIsChosenAndRemovalKeepsTheOrder)
{
    SendAttachmentList list;
    // The records are assigned directly, without Add, so no table lookup runs. The third record's
    // type is left empty.
    list.Records = {Record("/a", "x-custom/thing", "a"), Record("/b", "text/plain", "b"), Record("/c", "", "c")};
    // The encoding and disposition are set here because Update takes neither, so the test can
    // check that both survive the edit.
    list.Records[0].Encoding = aeBase64;
    list.Records[0].Disposition = "inline";
    // std::nullopt means no type was chosen, so the stored custom type stays while the name and
    // description change.
    list.Update(0, "first", std::nullopt, "described");
    EXPECT_EQ(list.Records[0].ContentType, "x-custom/thing");
    EXPECT_EQ(list.Records[0].Name, "first");
    EXPECT_EQ(list.Records[0].Description, "described");
    EXPECT_EQ(list.Records[0].Encoding, aeBase64);
    EXPECT_EQ(list.Records[0].Disposition, "inline");
    // A given type replaces the stored one even though the name is unchanged and the description
    // is empty.
    list.Update(1, "b", std::string("image/gif"), "");
    EXPECT_EQ(list.Records[1].ContentType, "image/gif");
    // Names and descriptions longer than 255 characters are cut to 255; they are not refused.
    list.Update(0, std::string(300, 'n'), std::nullopt, std::string(300, 'd'));
    EXPECT_EQ(list.Records[0].Name.size(), 255u);
    EXPECT_EQ(list.Records[0].Description.size(), 255u);

    // Remove shifts the later records up and keeps their order.
    list.Remove(0);
    ASSERT_EQ(list.Records.size(), 2u);
    EXPECT_EQ(list.Records[0].FilePath, "/b");
    EXPECT_EQ(list.Records[1].FilePath, "/c");
    // An index past the end leaves the list as it was and throws nothing.
    list.Remove(5); // nothing there
    EXPECT_EQ(list.Records.size(), 2u);
}

// The dialog icon compares the major type up to the slash, ignoring case. The editor icon compares
// the leading letters, with case. That is why "IMAGE/GIF" differs between the two, "aux/thing"
// gets the audio icon only in the editor, and "text" without a slash gets the text icon only
// there. Empty text gives the application icon in both.
TEST(MimeTypeTexts, IconsFollowTheMajorTypeInTheDialogAndTheFirstLettersInTheEditor)
{
    struct Row {
        const char* name;
        const char* text;
        const char* attachment;
        const char* editor;
    } rows[] = {
        {"image", "image/gif", "MIME_IMAGE", "MIME_IMAGE"},
        {"capital-major", "IMAGE/GIF", "MIME_IMAGE", "MIME_APPLICATION"},
        {"audio", "audio/basic", "MIME_AUDIO", "MIME_AUDIO"},
        {"application", "application/zip", "MIME_APPLICATION", "MIME_APPLICATION"},
        {"a-and-u-only", "aux/thing", "MIME_APPLICATION", "MIME_AUDIO"},
        {"message", "message/rfc822", "MIME_MESSAGE", "MIME_MESSAGE"},
        {"text", "text/plain", "MIME_TEXT", "MIME_TEXT"},
        {"video", "video/mpeg", "MIME_VIDEO", "MIME_VIDEO"},
        {"no-slash", "text", "MIME_APPLICATION", "MIME_TEXT"},
        {"empty", "", "MIME_APPLICATION", "MIME_APPLICATION"},
    };
    for (const auto& row : rows) {
        // Names the row in any failure message, so a failing row can be told apart inside the
        // loop.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MimeTypeTexts::AttachmentIcon(row.text), row.attachment);
        EXPECT_EQ(MimeTypeTexts::EditorIcon(row.text), row.editor);
    }
}

TEST(MimeTypeTexts, EditorRowsCarryTheirTableNumber)
{
    TMimeTypeEntry e;
    // The fields are given in mixed case to show that the row text lower-cases them.
    e.MimeType = "Image/GIF";
    e.Extension = "GIF";
    e.Viewer = "/usr/bin/Viewer";
    // The fields are lower-cased and joined with bars, and the table number comes last after its
    // own bar.
    const std::string text = MimeTypeTexts::EditorRowText(e, 12);
    EXPECT_EQ(text, "image/gif|gif|/usr/bin/viewer|12");
    // The number is read back from after the last bar.
    EXPECT_EQ(MimeTypeTexts::EditorRowNumber(text), 12);
    EXPECT_EQ(MimeTypeTexts::EditorRowFields(text), (std::vector<std::string>{"image/gif", "gif", "/usr/bin/viewer"}));
    // The fields are cut, never the bar before the number.
    e.Viewer = std::string(255, 'v');
    // The text is held to 256 characters by cutting the viewer. "image/gif|gif|" is 14 characters
    // and "|7" is 2, so the viewer keeps 240 of its 255 characters: 14 + 240 + 2 = 256.
    const std::string longText = MimeTypeTexts::EditorRowText(e, 7);
    EXPECT_EQ(longText.size(), 256u);
    EXPECT_EQ(MimeTypeTexts::EditorRowNumber(longText), 7);
    // A viewer path with a bar of its own.
    e.Viewer = "/opt/a|b/view";
    const std::string barred = MimeTypeTexts::EditorRowText(e, 30);
    EXPECT_EQ(MimeTypeTexts::EditorRowNumber(barred), 30);
    // Only the first two bars split fields, so the viewer keeps its own bar whole.
    EXPECT_EQ(MimeTypeTexts::EditorRowFields(barred)[2], "/opt/a|b/view");
    // Each of these texts yields 0, meaning no number: an empty or non-numeric tail, a negative
    // value, too few fields, or empty text.
    for (const char* bad : {"a|b|c|", "a|b|c|x1", "a|b|", "", "a|b|c|-3", "a|b|3"})
        EXPECT_EQ(MimeTypeTexts::EditorRowNumber(bad), 0) << bad;
}

TEST(MimeTypeTexts, TypesAreBuiltFromTheMajorIndexAndRowsAreCutToTheirFields)
{
    // Major index 4 gives "text" and index 0 gives "application".
    EXPECT_EQ(MimeTypeTexts::BuildType(4, "x-log"), "text/x-log");
    EXPECT_EQ(MimeTypeTexts::BuildType(0, "x-abc"), "application/x-abc");
    // MajorIndex ignores case. An unknown major type such as "model" maps to 0, the same index as
    // application.
    EXPECT_EQ(MimeTypeTexts::MajorIndex("Video"), 5);
    EXPECT_EQ(MimeTypeTexts::MajorIndex("model"), 0);
    // MinorOf keeps everything after the first slash, including any later slashes.
    EXPECT_EQ(MimeTypeTexts::MinorOf("text/x-a/b"), "x-a/b");
    // NewRow cuts the type to 40 characters, the extension to 3 and the description to 30.
    const TMimeTypeEntry row = MimeTypeTexts::NewRow(std::string(50, 't'), "abcd", std::string(40, 'd'), 0, "");
    EXPECT_EQ(row.MimeType.size(), 40u);
    EXPECT_EQ(row.Extension, "abc");
    EXPECT_EQ(row.Description.size(), 30u);
    // A last argument of 256 characters throws ERangeError instead of being cut like the other
    // fields.
    EXPECT_THROW(MimeTypeTexts::NewRow("a/b", "", "", 1, std::string(256, 'p')), ERangeError);
}

TEST(MimeTypeTexts, ThePromptSaysWhetherAViewerIsSuggested)
{
    // With a suggested viewer, the prompt names the type and points to the application shown below
    // and the Change button.
    EXPECT_EQ(MimeTypeTexts::ViewerPrompt("image/gif", true),
              "No application has been defined for MIME type image/gif. It is suggested that you use the application "
              "below to view this document. You may change this by pressing the Change button.");
    // Without a suggestion, the prompt asks the user to press Change and select a viewer; this
    // text has no closing full stop.
    EXPECT_EQ(MimeTypeTexts::ViewerPrompt("x/y", false),
              "No application has been defined for MIME type x/y. Please press the Change button to select a viewer "
              "application for this MIME type");
}
