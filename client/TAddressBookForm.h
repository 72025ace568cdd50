#pragma once
// The address book window: an MDI child for editing the book. The form class
// of the original system shares its name with the address book component;
// here the component is TAddressBook (store/) and this window TAddressBookForm.
// At most one is open; the main window's Address Book command finds it.

#include "client/TChildForm.h"

#include <memory>

struct AddressBookPanel;
struct ClientContext;
class QPushButton;

class TAddressBookForm : public TChildForm {
    Q_OBJECT
public:
    explicit TAddressBookForm(ClientContext& context, QWidget* parent = nullptr);
    ~TAddressBookForm() override;

    TChildKind Kind() const override { return TChildKind::AddressBook; }

    std::unique_ptr<AddressBookPanel> Panel;
    QPushButton* HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    ClientContext& context_;
    bool shown_ = false;
    bool positionSaved_ = false;
};
