#pragma once
// "Change Fonts and Colours": samples of the three kinds of text whose fonts
// and background colours the user sets.

#include "client/Appearance.h"
#include "client/TSettingsDialog.h"

class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TStringsViewer;
class TChildForm;

class TColourAndFontDlg : public TSettingsDialog {
public:
    explicit TColourAndFontDlg(QWidget* owner);

    // Fills the samples from the stored values.
    void FillFromStore();
    // The fonts and colours the user chose; what was not chosen is left empty.
    TAppearance Chosen() const;

    QTabWidget* PageControl1;
    QTableWidget* StringGrid1;
    TStringsViewer* StringsViewer1;
    QPlainTextEdit* Memo1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();

private:
    void SetGridFont(const FontSpec& font, int extraHeight);
    void SetGridColour(const QColor& colour);
    void SetEditorColour(const QColor& colour);

    TAppearance chosen_;
    FontSpec designedGrid_, designedViewer_, designedEditor_;
};

// The main window's Appearance command: on OK the values the user chose are
// stored and applied to children (in the order given); the others stay.
bool RunFontsDialog(QWidget* owner, const std::vector<TChildForm*>& children);
