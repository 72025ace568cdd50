// The MIME type table, "mime.def", its lookups and the start of viewers.

#include "platform/AppError.h"
#include "store/DesktopAssociation.h"
#include "store/TMimeManager.h"
#include "tests/support/ScratchEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {
// Points the desktop lookups at folders inside the scratch directory, so only the defaults and
// applications written by a test are found.
class MimeManagerTest : public ScratchEnvironment {
protected:
    void SetUp() override
    {
        ScratchEnvironment::SetUp();
        std::filesystem::create_directories(ProgramDir());
        // A desktop of our own: its MIME defaults and applications only.
        ::setenv("XDG_CONFIG_HOME", (Dir() + "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Dir() + "data").c_str(), 1);
        // The system's folders stay for the MIME database itself.
        ::setenv("XDG_DATA_DIRS", (Dir() + "data:/usr/local/share:/usr/share").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
        // These are the folders that `MakeDefault` and the later tests write mimeapps.list,
        // mimeinfo.cache and .desktop files into.
        std::filesystem::create_directories(Dir() + "config");
        std::filesystem::create_directories(Dir() + "data/applications");
    }
    std::string DefFile() const { return ProgramDir() + "mime.def"; }

    // Returns a row's bytes as the file stores them, so expected file contents can be built by
    // concatenation.
    static std::string Bytes(const TMimeTypeEntry& e)
    {
        const auto b = e.Encode();
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    }
    static std::string BuiltInBytes()
    {
        std::string out;
        for (const auto& r : TMimeManager::BuiltInRows())
            out += Bytes(r);
        return out;
    }
    static TMimeTypeEntry Entry(const std::string& type, const std::string& ext, const std::string& description = "d")
    {
        TMimeTypeEntry e;
        e.MimeType = type;
        e.Extension = ext;
        e.Description = description;
        return e;
    }
    // A viewer that writes each of its arguments on a line of out.
    std::string Stub(const std::string& out, const std::string& name = "viewer stub")
    {
        // The stub appends each argument it gets as its own line and then "end", so the output
        // shows how the command line was split.
        const std::string path = Dir() + name;
        WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out +
                            "'; done\nprintf 'end\\n' >> '" + out + "'\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }
    // Polls every 50 ms, at most 100 times (about 5 s), until the stub's closing "end" line
    // appears. If it never appears, the partial text is returned so the comparison fails and shows
    // what arrived.
    static std::string WaitFor(const std::string& path)
    {
        for (int i = 0; i < 100; ++i) {
            const std::string text = ReadFile(path);
            if (text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0)
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ReadFile(path);
    }
    // Makes zvkstub.desktop, whose Exec line is given, the user's default application for the
    // type.
    void MakeDefault(const std::string& type, const std::string& exec)
    {
        WriteFile(Dir() + "config/mimeapps.list", "[Default Applications]\n" + type + "=zvkstub.desktop\n");
        WriteFile(Dir() + "data/applications/zvkstub.desktop",
                  "[Desktop Entry]\nType=Application\nName=Stub\nExec=" + exec + "\n");
    }
};

TEST_F(MimeManagerTest, WithoutAFileTheBuiltInRowsAreWrittenAndReadBack)
{
    {
        TMimeManager table(DefFile());
        // With no file, the table holds the 23 built-in rows and writes them at once.
        EXPECT_EQ(table.Count(), 23);
        EXPECT_EQ(ReadFile(DefFile()), BuiltInBytes());
        // Each record is 333 bytes: 23 × 333 = 7659.
        EXPECT_EQ(ReadFile(DefFile()).size(), 7659u);
        TMimeTypeEntry e;
        // `GetItem` counts rows from 1, and row 20 is the text/html row with extension "htm".
        table.GetItem(20, e);
        EXPECT_EQ(e.MimeType, "text/html");
        EXPECT_EQ(e.Extension, "htm");
        EXPECT_EQ(e.Description, "HTML document");
    }
    // Opening again reads the file just written and adds no second copy of the built-in rows.
    TMimeManager again(DefFile());
    EXPECT_EQ(again.Count(), 23);
    EXPECT_EQ(ReadFile(DefFile()), BuiltInBytes());
}

TEST_F(MimeManagerTest, ShortAndOddFilesNeitherLoseNorRepeatBuiltInRows)
{
    const std::string builtIn = BuiltInBytes();
    TMimeTypeEntry gif = TMimeManager::BuiltInRows()[1];
    gif.Viewer = "/usr/bin/gifview";
    gif.UserViewer = 1;
    const std::string user = Bytes(Entry("image/png", "png", "PNG"));
    struct Row {
        const char* name;
        std::string file;
        std::string expected;
    };
    // Each file is loaded and then compared with what the table writes back. Missing built-in rows
    // are added, a trailing record shorter than 333 bytes is dropped, built-ins repeated after
    // user rows are removed, and a user's edited copy of a built-in (gif with a viewer) keeps its
    // place.
    const std::vector<Row> rows = {
        {"empty-file", "", builtIn},
        {"cut-after-ten-rows", builtIn.substr(0, 10 * 333), builtIn},
        {"trailing-partial-record-dropped", builtIn + user + user.substr(0, 100), builtIn + user},
        {"built-ins-repeated-by-an-old-failed-read", builtIn + user + builtIn, builtIn + user},
        {"users-version-of-a-built-in-kept", builtIn.substr(0, 333) + Bytes(gif) + builtIn.substr(2 * 333) + user,
         builtIn.substr(0, 333) + Bytes(gif) + builtIn.substr(2 * 333) + user},
    };
    for (const auto& row : rows) {
        WriteFile(DefFile(), row.file);
        TMimeManager table(DefFile());
        EXPECT_EQ(ReadFile(DefFile()), row.expected) << row.name;
        // Count × 333 matching the file size shows that every kept record is a whole row.
        EXPECT_EQ(std::size_t(table.Count()) * 333, row.expected.size()) << row.name;
    }
}

TEST_F(MimeManagerTest, UnreadableOrOverfullFilesRaiseAndAreNotWrittenOver)
{
    // A directory at the file's path makes reading fail with `EInOutError`, and the directory is
    // left in place.
    std::filesystem::create_directories(DefFile()); // reading a folder fails
    EXPECT_THROW(TMimeManager table(DefFile()), EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(DefFile()));
    std::filesystem::remove(DefFile());

    std::string many = BuiltInBytes();
    for (int i = 0; i < 2000; ++i)
        many += Bytes(Entry("x/t" + std::to_string(i), ""));
    WriteFile(DefFile(), many);
    // The 23 built-ins plus 2000 rows are more than the table holds, so loading raises
    // `ERangeError` and the file keeps its content.
    EXPECT_THROW(TMimeManager table(DefFile()), ERangeError);
    EXPECT_EQ(ReadFile(DefFile()), many);
}

TEST_F(MimeManagerTest, TheTableIsFullAt2000Rows)
{
    TMimeManager table(DefFile());
    for (int i = table.Count(); i < 2000; ++i)
        table.AddOrReplace(Entry("x/t" + std::to_string(i), ""));
    // At 2000 rows a new type raises `ERangeError`, but replacing an existing type and extension
    // still works without growing the table.
    EXPECT_THROW(table.AddOrReplace(Entry("x/one-more", "")), ERangeError);
    table.AddOrReplace(Entry("x/t100", "", "replaced"));
    EXPECT_EQ(table.Count(), 2000);
}

TEST_F(MimeManagerTest, LookupsByFileAndType)
{
    TMimeManager table(DefFile());
    struct Row {
        const char* name;
        std::string file;
        std::string type;
    };
    // The last dot of the final path part picks the extension, which is lowered and cut to three
    // letters before lookup. So "photo.jpeg" looks up "jpe", and "/some.gif/file" has no extension
    // at all.
    const std::vector<Row> rows = {
        {"upper-case-extension", "PICTURE.GIF", "image/gif"},
        {"extension-cut-to-three", "report.html", "text/html"},
        {"cut-extension-matching-no-row", "photo.jpeg", "application/octet-stream"},
        {"no-extension", "README", "application/octet-stream"},
        {"unknown-extension", "data.xyz", "application/octet-stream"},
        {"dot-in-folder-only", "/some.gif/file", "application/octet-stream"},
        {"last-extension-counts", "archive.txt.zip", "application/zip"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(table.TypeForFile(row.file), row.type) << row.name;
    // Type lookups ignore case, and 0 means not found, since rows count from 1.
    EXPECT_EQ(table.IndexOf("IMAGE/JPEG"), 3);
    EXPECT_EQ(table.IndexOf("image/png"), 0);
    EXPECT_EQ(table.ExtensionOf("Video/MPEG"), "mpg");
    // An empty extension comes back both for a row that has none and for a type that is not in the
    // table.
    EXPECT_EQ(table.ExtensionOf("message/rfc822"), "");
    EXPECT_EQ(table.ExtensionOf("image/png"), "");
    TMimeTypeEntry e;
    // Valid indexes run from 1 to `Count`, here 23; 0 and 24 both raise.
    EXPECT_THROW(table.GetItem(0, e), ERangeError);
    EXPECT_THROW(table.GetItem(24, e), ERangeError);
    try {
        table.GetItem(24, e);
    } catch (const ERangeError& err) {
        EXPECT_STREQ(err.what(), "Index out of range");
    }
}

TEST_F(MimeManagerTest, ViewersAndTheirState)
{
    TMimeManager table(DefFile());
    table.SetViewer("application/octet-stream", "/usr/bin/hexview");
    // The octet-stream row takes the viewer, yet its state and `UserViewer` stay 0, while setting
    // one for image/gif makes its state 1.
    EXPECT_EQ(table.ViewerState("application/octet-stream"), 0);
    TMimeTypeEntry e;
    table.GetItem(1, e);
    EXPECT_EQ(e.Viewer, "/usr/bin/hexview");
    EXPECT_EQ(e.UserViewer, 0);
    table.SetViewer("image/gif", "/usr/bin/gifview");
    EXPECT_EQ(table.ViewerState("IMAGE/GIF"), 1);
    EXPECT_EQ(table.ViewerState("image/png"), 0);
    table.SetViewer("image/png", "/usr/bin/x"); // not in the table: nothing
    EXPECT_EQ(table.Count(), 23);
    // A 256-character path raises `ERangeError` and leaves the jpeg row's viewer empty.
    EXPECT_THROW(table.SetViewer("image/jpeg", "/" + std::string(255, 'v')), ERangeError);
    table.GetItem(3, e);
    EXPECT_EQ(e.Viewer, "");
    table.Save();
    std::string expected = ReadFile(DefFile());
    // In the second record (gif), byte 41 holds `UserViewer`, and from byte 73 the viewer is
    // stored as a length byte (16) followed by the path.
    EXPECT_EQ(std::uint8_t(expected[333 + 41]), 1);
    EXPECT_EQ(expected.substr(333 + 73, 17), char(16) + std::string("/usr/bin/gifview"));
}

TEST_F(MimeManagerTest, DeleteKeepsTheBuiltInRows)
{
    TMimeManager table(DefFile());
    table.AddOrReplace(Entry("x/a", "aaa"));
    table.AddOrReplace(Entry("x/b", "bbb"));
    // Rows 1 to 23 are the built-ins, and deleting them does nothing, so the count stays 25.
    for (int i : {1, 22, 23})
        table.Delete(i);
    EXPECT_EQ(table.Count(), 25);
    // Deleting row 24 ("x/a") moves "x/b" up into place 24 and leaves 24 rows, so 25 is then out
    // of range.
    table.Delete(24);
    TMimeTypeEntry e;
    table.GetItem(24, e);
    EXPECT_EQ(e.MimeType, "x/b");
    EXPECT_THROW(table.Delete(25), ERangeError);
    EXPECT_THROW(table.Delete(0), ERangeError);
}

TEST_F(MimeManagerTest, AddOrReplaceMatchesTypeAndExtension)
{
    TMimeManager table(DefFile());
    // Type and extension match without regard to case, and the replaced row takes the new
    // spelling.
    table.AddOrReplace(Entry("IMAGE/GIF", "GIF", "replaced"));
    EXPECT_EQ(table.Count(), 23);
    TMimeTypeEntry e;
    table.GetItem(2, e);
    EXPECT_EQ(e.Description, "replaced");
    EXPECT_EQ(e.MimeType, "IMAGE/GIF");
    table.AddOrReplace(Entry("image/gif", "gfx")); // another extension: a new row
    EXPECT_EQ(table.Count(), 24);
}

TEST_F(MimeManagerTest, DestructionWritesTheTableBack)
{
    {
        TMimeManager table(DefFile());
        table.AddOrReplace(Entry("image/png", "png", "PNG"));
    }
    // Leaving the scope writes the added row to the end of the file, after the built-ins.
    EXPECT_EQ(ReadFile(DefFile()), BuiltInBytes() + Bytes(Entry("image/png", "png", "PNG")));
}

TEST_F(MimeManagerTest, LaunchGivesTheViewerTheFileAsOneArgument)
{
    TMimeManager table(DefFile());
    const std::string out = Dir() + "args";
    table.SetViewer("image/gif", Stub(out));
    // A blank, a semicolon and "$(x)" in the name check that the viewer gets the path unchanged as
    // a single argument.
    const std::string file = Dir() + "a b;c $(x).gif";
    WriteFile(file, "GIF89a");
    EXPECT_TRUE(table.Launch(file, "image/gif"));
    EXPECT_EQ(WaitFor(out), file + "\nend\n");
    // A type with no row gives false and starts nothing.
    EXPECT_FALSE(table.Launch(file, "image/png")); // not in the table
}

TEST_F(MimeManagerTest, WithoutAViewerTheDesktopsDefaultApplicationStarts)
{
    TMimeManager table(DefFile());
    const std::string out = Dir() + "args";
    // xdg-mime itself cannot find a program whose path holds a blank.
    MakeDefault("image/gif", Stub(out, "viewerstub") + " --view %f");
    const std::string file = Dir() + "a17 copy;x.gif";
    WriteFile(file, "GIF89a");
    // `FindAssociatedProgram` returns only the program path from the default's Exec line, without
    // its arguments.
    EXPECT_EQ(table.FindAssociatedProgram("picture.gif"), Dir() + "viewerstub");
    EXPECT_TRUE(table.Launch(file, "image/gif"));
    // "--view" stays a separate argument, and %f becomes the whole file path.
    EXPECT_EQ(WaitFor(out), "--view\n" + file + "\nend\n");
    // No viewer and no default application: nothing is started.
    table.AddOrReplace(Entry("x-zvk/none", "zvq"));
    EXPECT_EQ(table.FindAssociatedProgram("clip.zvq"), "");
    EXPECT_FALSE(table.Launch(Dir() + "clip.zvq", "x-zvk/none"));
}

TEST_F(MimeManagerTest, TheDesktopsDefaultIsFoundWithoutAskingAHelperProgram)
{
    // A helper that never answers in time must not be what the question waits for.
    const std::string bin = Dir() + "bin/";
    std::filesystem::create_directories(bin);
    // A fake xdg-mime placed first on PATH leaves a marker and then sleeps 30 s, so any call to it
    // would show and would stall the test.
    WriteFile(bin + "xdg-mime", "#!/bin/sh\ntouch '" + Dir() + "helper-ran'\nsleep 30\n");
    ::chmod((bin + "xdg-mime").c_str(), 0700);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    TMimeManager table(DefFile());
    // A type of our own, so that no default of the machine answers for it.
    table.AddOrReplace(Entry("image/x-zvktest", "zvt"));
    const std::string viewer = Stub(Dir() + "args", "gifstub");
    struct Row {
        const char* name;
        std::string lists; // mimeapps.list of the user, then mimeinfo.cache of the desktop's entries
        std::string cache;
        std::string expected;
    };
    // Each row sets up the user's mimeapps.list and the desktop's mimeinfo.cache. A default must
    // sit in [Default Applications], the first listed entry that exists wins, and the cache is
    // used when there is no default.
    const std::vector<Row> rows = {
        {"users-default", "[Default Applications]\nimage/x-zvktest=zvkstub.desktop\n", "", viewer},
        {"first-installed-of-a-list", "[Default Applications]\nimage/x-zvktest=gone.desktop;zvkstub.desktop;\n", "",
         viewer},
        {"key-in-another-group-is-no-default", "[Added Associations]\nimage/x-zvktest=zvkstub.desktop\n", "", ""},
        {"desktop-cache-when-no-default", "", "[MIME Cache]\nimage/x-zvktest=zvkstub.desktop;\n", viewer},
        {"none", "", "", ""},
    };
    // Written after the rows are defined and shared by all of them, while gone.desktop is never
    // created.
    WriteFile(Dir() + "data/applications/zvkstub.desktop",
              "[Desktop Entry]\nType=Application\nName=Stub\nExec=" + viewer + " %f\n");
    for (const auto& row : rows) {
        WriteFile(Dir() + "config/mimeapps.list", row.lists);
        WriteFile(Dir() + "data/applications/mimeinfo.cache", row.cache);
        EXPECT_EQ(table.SuggestedViewer(Dir() + "a1.zvt", "image/x-zvktest"), row.expected) << row.name;
    }
    ::setenv("PATH", path.c_str(), 1);
    // PATH is restored before the check, so the marker proves the helper never ran while
    // `SuggestedViewer` was answering.
    EXPECT_FALSE(Exists(Dir() + "helper-ran"));
}

TEST_F(MimeManagerTest, ExecLinesAreSplitByTheDesktopEntryRules)
{
    struct Row {
        const char* name;
        std::string exec;
        std::vector<std::string> args;
    };
    const std::vector<Row> rows = {
        {"file-code", "viewer %f", {"viewer", "F"}},
        {"url-list-code", "viewer --new %U", {"viewer", "--new", "F"}},
        {"no-code-appends-the-file", "viewer", {"viewer", "F"}},
        {"icon-and-caption-codes-dropped", "viewer %i %c %k %f", {"viewer", "F"}},
        {"quoted-program-with-blank", "\"/opt/my viewer/bin\" %f", {"/opt/my viewer/bin", "F"}},
        {"escapes-inside-quotes", "sh \"a\\\"b\" %f", {"sh", "a\"b", "F"}},
        {"percent-escape", "viewer 100%% %f", {"viewer", "100%", "F"}},
        {"code-inside-an-argument", "viewer --file=%f", {"viewer", "--file=F"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(DesktopAssociation::ExpandExec(row.exec, "F"), row.args) << row.name;
    // A type holding "; rm -rf x" finds no default application.
    EXPECT_EQ(DesktopAssociation::DefaultApplication("image/gif; rm -rf x"), "");
}
} // namespace
