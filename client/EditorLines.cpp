/*
 * Converts an editor's text to byte lines and back through the text codec.
 */
#include "client/EditorLines.h"

#include "platform/TextCodec.h"
#include "platform/TextFile.h"

#include <QPlainTextEdit>

std::vector<std::string> EditorLines(const QPlainTextEdit* editor)
{
    return SplitLines(ScreenToBytes(editor->toPlainText()));
}

void SetEditorLines(QPlainTextEdit* editor, const std::vector<std::string>& lines)
{
    QString text;
    // Lines are joined with '\n' and no break follows the last one; an empty list clears the
    // editor.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += BytesToScreen(lines[i]);
    }
    editor->setPlainText(text);
}
