#pragma once
// An editor's text as stored lines and back; a final line break adds no line.

#include <string>
#include <vector>

class QPlainTextEdit;

std::vector<std::string> EditorLines(const QPlainTextEdit* editor);
void SetEditorLines(QPlainTextEdit* editor, const std::vector<std::string>& lines);
