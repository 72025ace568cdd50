/*
 * Builds a non-native Qt open-file dialog whose name filters come from two parallel lists. A proxy
 * model hides files containing a dot while the third filter is chosen. The filterSelected handler
 * and SetFilterIndex both keep the 1-based filterIndex_ and the proxy's state in step. Execute
 * reapplies the stored filter, runs the dialog modally and returns the first selected path in
 * local file-name bytes, or an empty string.
 */
#include "converter/window/OpenMailboxDialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

// The lists pair by position, and a filter's 1-based index is its position plus one.
const QStringList FilterNames = {"Zelvik Mail mailbox files", "Eudora", "Netscape", "Pegasus", "All files"};
const QStringList FilterPatterns = {"*.mbx", "*.mbx", "*", "*.pmm", "*"};
constexpr int NetscapeFilter = 3;
const QString DefaultExtension = "mbx";

// Shows only folders and files without an extension while the Netscape filter is chosen.
class NoExtensionProxy : public QSortFilterProxyModel {
public:
    bool Active = false;
    void SetActive(bool active)
    {
        Active = active;
        // invalidateFilter reruns filterAcceptsRow over every row, so the listing changes at once.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!Active)
            return true;
        const auto* model = qobject_cast<const QFileSystemModel*>(sourceModel());
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        // Folders always show so the user can still navigate; with a source model that is not a
        // file-system model, nothing is hidden.
        if (!model || model->isDir(index))
            return true;
        // For example, "notes" shows and "inbox.mbx" is hidden.
        return !model->fileName(index).contains('.');
    }
};

} // namespace

OpenMailboxDialog::OpenMailboxDialog(QWidget* parent) : QFileDialog(parent)
{
    setObjectName("OpenDialog1");
    setWindowTitle("Open mailbox file");
    // Qt applies a proxy model only to its own widget-based dialog, not to a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (int i = 0; i < FilterNames.size(); ++i)
        filters << FilterNames[i] + " (" + FilterPatterns[i] + ")";
    setNameFilters(filters);
    auto* proxy = new NoExtensionProxy;
    setProxyModel(proxy);
    connect(this, &QFileDialog::filterSelected, this, [this, proxy](const QString& filter) {
        // indexOf gives -1 for an unknown filter, which makes the index 0 and turns the proxy off.
        filterIndex_ = static_cast<int>(nameFilters().indexOf(filter)) + 1;
        proxy->SetActive(filterIndex_ == NetscapeFilter);
    });
}

void OpenMailboxDialog::accept()
{
    // The file typed is the file opened: a Netscape folder has no extension.
    // The default extension only completes a name that exists with it and not
    // as typed.
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const QFileInfo typed(files.first());
        const QString completed = files.first() + "." + DefaultExtension;
        // For example, typing "inbox" when only "inbox.mbx" exists selects "inbox.mbx"; if "inbox"
        // exists, it is opened as typed.
        if (!typed.exists() && typed.suffix().isEmpty() && QFileInfo::exists(completed))
            selectFile(completed);
    }
    QFileDialog::accept();
}

void OpenMailboxDialog::SetFilterIndex(int index)
{
    // An index outside 1 to the number of filters leaves the current filter unchanged.
    if (index < 1 || index > nameFilters().size())
        return;
    filterIndex_ = index;
    selectNameFilter(nameFilters()[index - 1]);
    if (auto* proxy = dynamic_cast<NoExtensionProxy*>(proxyModel()))
        proxy->SetActive(index == NetscapeFilter);
}

std::string OpenMailboxDialog::Execute()
{
    SetFilterIndex(filterIndex_);
    if (exec() != QDialog::Accepted || selectedFiles().isEmpty())
        return {};
    // encodeName converts the path to the local 8-bit file-name encoding.
    return QFile::encodeName(selectedFiles().first()).toStdString();
}
