// The handheld shell's dialog furniture: the menu bar with its two soft keys and their
// drop-down menus, the full-screen set-up with its Done button, the input panel (which a
// desktop does not have) and the menu calls.
#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPushButton>

#include "platform/testing.h"
#include "platform/ui_dialog_keys.h"
#include "platform/ui_internal.h"

namespace ui {

namespace {

// Drop-down menus by handle number. The map has no lock: the menu calls below reach it inside
// OnUiThread. It holds one share of each record, so a caller that already has the pointer from
// FindMenu keeps the record after ForgetMenu.
std::map<uintptr_t, std::shared_ptr<Menu>> menus;

// Places are found by object name inside the bottom bar. The result is null while the dialog has
// no such bar, and callers must test for that.
QWidget* BarPlace(Window& dialog, const char* place) {
    return dialog.bottomBar == nullptr ? nullptr : dialog.bottomBar->findChild<QWidget*>(QString::fromLatin1(place));
}

// Packs the command into the low word and the notification code into the high word, as WM_COMMAND
// carries them. Soft keys and menu items send code 0, the Done button BN_CLICKED.
void CommandFromBar(HWND dialog, UINT command, WORD code) {
    DeliverToDialog(dialog, WM_COMMAND, MAKEWPARAM(command, code), 0);
}

// Builds the menu from its template and registers it under a new handle. The QMenu belongs to the
// given parent, here the soft key's button, and is deleted with it; the map entry is separate and
// has to be removed through ForgetMenu.
HMENU MakeDropDown(HWND dialog, const PopupTemplate& popup, QWidget* parent) {
    auto menu = std::make_shared<Menu>();
    menu->menu = new QMenu(parent);
    for (int i = 0; i < popup.itemCount && popup.items != nullptr; ++i) {
        const MenuItemTemplate& item = popup.items[i];
        // An entry with neither command nor text is a separator. It gets no place in items, so
        // positions count only real entries: with Open, separator, Exit, position 1 is Exit.
        if (item.command == 0 && item.text == nullptr) {
            menu->menu->addSeparator();
            continue;
        }
        QAction* action = menu->menu->addAction(ToQString(item.text));
        UINT command = item.command;
        // The item's command number may change (MIIM_ID); the action reads it when chosen.
        action->setData(QVariant::fromValue(command));
        QObject::connect(action, &QAction::triggered,
                         [dialog, action] { CommandFromBar(dialog, action->data().toUInt(), 0); });
        menu->items.emplace_back(command, action);
    }
    HMENU handle = HandleOf<HMENU>(NewHandleNumber());
    menus[NumberOf(handle)] = menu;
    return handle;
}

// Finds an action by its position in items or by its current command number, and skips an entry
// whose action is null. The index is written only on success; SetMenuItemInfoW and
// GetMenuItemInfoW need it to reach the stored command number.
QAction* ItemOf(Menu& menu, UINT item, bool byPosition, size_t* index = nullptr) {
    for (size_t i = 0; i < menu.items.size(); ++i) {
        bool match = byPosition ? i == item : menu.items[i].first == item;
        if (match && menu.items[i].second != nullptr) {
            if (index != nullptr) *index = i;
            return menu.items[i].second;
        }
    }
    return nullptr;
}

// The bar's buttons take the focus by Tab only: a click on a soft key leaves the focus
// where it was, as the handheld's soft keys do, and the keyboard still reaches them.
void MakeBarButton(QPushButton* button) {
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then click
    // a soft key.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
}

// Tab goes from the dialog's last control to the bar's buttons, left to right.
void ChainBarIntoTabs(Window& dialog) {
    QWidget* previous = nullptr;
    // After this loop previous is the last control that accepts Tab, in the order ChildrenOf
    // gives. If there is none, the first bar button only starts the chain and no order is set for
    // it.
    for (const std::shared_ptr<Window>& control : ChildrenOf(dialog.handle))
        if (control->widget != nullptr && (control->widget->focusPolicy() & Qt::TabFocus) != 0)
            previous = control->widget;
    for (const char* place : {"left", "middle", "right"}) {
        QWidget* holder = BarPlace(dialog, place);
        if (holder == nullptr) continue;
        for (QPushButton* button : holder->findChildren<QPushButton*>()) {
            // Each call links one pair, so previous has to move on with every button. With a list
            // as last control, OK on the left and Menu on the right, the pairs are list to OK,
            // then OK to Menu.
            if (previous != nullptr) QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
}

void RemoveKeys(Window& bar) {
    for (MenuBarKey& key : bar.keys) {
        ForgetMenu(key.menu);
        // deleteLater leaves the button alive until control is back in the event loop, so a
        // command handler started by this very button can rebuild the bar. The drop-down is the
        // button's child and goes with it.
        if (key.button != nullptr) key.button->deleteLater();
    }
    bar.keys.clear();
}

}  // namespace

std::shared_ptr<Menu> FindMenu(HMENU handle) {
    auto found = menus.find(NumberOf(handle));
    return found == menus.end() ? nullptr : found->second;
}

void ForgetMenu(HMENU handle) { menus.erase(NumberOf(handle)); }

// Answers the toolbar messages a program sends to its menu bar; a message not handled here gives
// 0.
LRESULT MenuBarMessage(Window& bar, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Looks a key up by command number and returns its index, or -1 if no key has it. A null
        // info still gets the index. The drop-down's handle is handed out as lParam when
        // TBIF_LPARAM asks for it, and the caller can pass it to the menu calls.
        case TB_GETBUTTONINFO: {
            auto* info = reinterpret_cast<TBBUTTONINFO*>(lParam);
            for (size_t i = 0; i < bar.keys.size(); ++i) {
                if (bar.keys[i].command != WORD(wParam)) continue;
                if (info != nullptr) {
                    info->idCommand = bar.keys[i].command;
                    if (info->dwMask & TBIF_LPARAM) info->lParam = LPARAM(NumberOf(bar.keys[i].menu));
                }
                return LRESULT(i);
            }
            return -1;
        }
        case SHCMBM_OVERRIDEKEY: {
            if (wParam != VK_TBACK) return FALSE;
            std::shared_ptr<Window> dialog = FindWindow(bar.parent);
            if (dialog == nullptr) return FALSE;
            UINT mask = LOWORD(lParam), flags = HIWORD(lParam);
            // The low word says which settings to change, the high word their new values.
            // SHMBOF_NOTIFY in both sets backKeyTaken, in the low word alone clears it, and
            // without it in the low word the setting stays as it was.
            if (mask & SHMBOF_NOTIFY) dialog->backKeyTaken = (flags & SHMBOF_NOTIFY) != 0;
            return TRUE;
        }
    }
    return 0;
}

// Opens the menu of the first key, in bar order, that has one and whose button is visible and
// enabled. False tells the caller that nothing was opened. popup() does not wait for a choice, so
// true comes back while the menu is still showing.
bool OpenMenuKey(Window& dialog) {
    std::shared_ptr<Window> bar = FindWindow(dialog.menuBar);
    if (bar == nullptr) return false;
    for (const MenuBarKey& key : bar->keys) {
        std::shared_ptr<Menu> menu = FindMenu(key.menu);
        QWidget* button = key.button;
        if (menu == nullptr || menu->menu == nullptr || button == nullptr || !button->isVisible() ||
            !button->isEnabled())
            continue;
        // The bar lies at the bottom of the dialog: the menu opens upwards, its right edge
        // at the key's (the toolkit keeps it on the screen).
        QSize size = menu->menu->sizeHint();
        // The button's top right corner in screen coordinates. With the corner at (400, 600) and a
        // menu of 120 by 90, the menu's top left goes to (280, 510).
        QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
        menu->menu->popup(QPoint(corner.x() - size.width(), corner.y() - size.height()));
        return true;
    }
    return false;
}

}  // namespace ui

using namespace ui;

// Creates the dialog's menu bar, or refills the one it has. Every check that can return FALSE
// comes before RemoveKeys, so a failed call leaves the existing keys in place.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        if (info == nullptr) return FALSE;
        std::shared_ptr<Window> dialog = FindWindow(info->hwndParent);
        if (dialog == nullptr || dialog->kind != KIND_DIALOG) return FALSE;
        HINSTANCE instance = InstanceOrDefault(info->hInstRes);
        const MenuBarTemplate* barTemplate = nullptr;
        if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0) {
            barTemplate = FindMenuBarTemplate(instance, WORD(info->nToolBarId));
            if (barTemplate == nullptr) return FALSE;
        }

        // A bar that still exists is reused, so its handle stays the same over repeated calls and
        // only its keys are replaced.
        std::shared_ptr<Window> bar = FindWindow(dialog->menuBar);
        if (bar == nullptr) {
            bar = NewWindow(KIND_MENUBAR, dialog->bottomBar, dialog->handle);
            dialog->menuBar = bar->handle;
        }
        RemoveKeys(*bar);

        // The click handlers outlive this call, so they capture the handle and not the Window.
        HWND dialogHandle = dialog->handle;
        // There are places for two soft keys, left and right: a template with three buttons yields
        // two, an empty bar none.
        int buttons = barTemplate != nullptr ? std::min(barTemplate->buttonCount, 2) : 0;
        for (int i = 0; i < buttons && barTemplate->buttons != nullptr; ++i) {
            const MenuBarButtonTemplate& button = barTemplate->buttons[i];
            QWidget* place = BarPlace(*dialog, i == 0 ? "left" : "right");
            if (place == nullptr) continue;
            MenuBarKey key;
            key.command = button.command;
            auto* widget = new QPushButton(QString::fromStdWString(LoadString(instance, button.textId)), place);
            MakeBarButton(widget);
            place->layout()->addWidget(widget);
            key.button = widget;
            const MenuTemplate* menuTemplate = button.menuId != 0 ? FindMenuTemplate(instance, button.menuId) : nullptr;
            // The index comes from the template, so it is checked against popupCount before use. A
            // key without a usable drop-down becomes a plain command button.
            if (menuTemplate != nullptr && button.subMenuIndex >= 0 && button.subMenuIndex < menuTemplate->popupCount &&
                menuTemplate->popups != nullptr) {
                key.menu = MakeDropDown(dialogHandle, menuTemplate->popups[button.subMenuIndex], widget);
                // A button with a menu opens it when pressed, so no clicked handler is connected
                // in this branch; the menu's actions send the commands.
                widget->setMenu(FindMenu(key.menu)->menu);
            } else {
                UINT command = button.command;
                QObject::connect(widget, &QPushButton::clicked,
                                 [dialogHandle, command] { CommandFromBar(dialogHandle, command, 0); });
            }
            widget->setEnabled((button.state & MENUBAR_BUTTON_ENABLED) != 0);
            widget->setVisible((button.state & MENUBAR_BUTTON_HIDDEN) == 0);
            bar->keys.push_back(key);
        }
        ShowBottomBar(*dialog);
        // Must follow the loop, because it chains the buttons it finds in the places.
        ChainBarIntoTabs(*dialog);
        info->hwndMB = bar->handle;
        return TRUE;
    });
}

// The stored handle can outlast the bar, so it is returned only if it still leads to a window.
HWND SHFindMenuBar(HWND dialog) {
    return OnUiThread<HWND>(nullptr, [&]() -> HWND {
        std::shared_ptr<Window> found = FindWindow(dialog);
        return found != nullptr && FindWindow(found->menuBar) != nullptr ? found->menuBar : nullptr;
    });
}

// Applies the requested set-up flags to a dialog. Without SHIDIM_FLAGS in the mask, dwFlags is not
// read and the call succeeds without changing anything.
BOOL SHInitDialog(SHINITDLGINFO* info) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        if (info == nullptr) return FALSE;
        std::shared_ptr<Window> dialog = FindWindow(info->hDlg);
        if (dialog == nullptr || dialog->kind != KIND_DIALOG) return FALSE;
        if ((info->dwMask & SHIDIM_FLAGS) == 0) return TRUE;
        if (info->dwFlags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIZEDLG)) {
            // "Full screen" is the main window's place: on a desktop the program keeps to
            // its one window instead of covering the screen. The main window itself
            // keeps its template size.
            std::shared_ptr<Window> main = FindWindow(MainWindow());
            if (main != nullptr && main != dialog && main->widget != nullptr && dialog->widget != nullptr) {
                dialog->fullScreen = true;
                dialog->widget->setGeometry(main->widget->geometry());
            }
        }
        if ((info->dwFlags & SHIDIF_DONEBUTTON) && dialog->widget != nullptr) {
            QWidget* place = BarPlace(*dialog, "middle");
            // A place that already has a button gets no second one, so repeating the call is
            // harmless.
            if (place != nullptr && place->findChild<QPushButton*>() == nullptr) {
                auto* done = new QPushButton(QStringLiteral("Done"), place);
                MakeBarButton(done);
                place->layout()->addWidget(done);
                HWND handle = dialog->handle;
                QObject::connect(done, &QPushButton::clicked, [handle] { CommandFromBar(handle, IDOK, BN_CLICKED); });
                ShowBottomBar(*dialog);
                // SHCreateMenuBar chains the buttons too, so Done gets its place in the Tab order
                // whichever of the two calls comes first.
                ChainBarIntoTabs(*dialog);
            }
        }
        return TRUE;
    });
}

BOOL SHSipPreference(HWND /*window*/, int /*state*/) { return TRUE; }

// Returns the state before the change, or -1 if the menu or command is unknown. Graying an enabled
// item returns MF_ENABLED. MF_GRAYED and MF_DISABLED both simply disable the action.
BOOL EnableMenuItem(HMENU menu, UINT command, UINT flags) {
    return OnUiThread<BOOL>(-1, [&]() -> BOOL {
        std::shared_ptr<Menu> found = FindMenu(menu);
        if (found == nullptr) return -1;
        QAction* action = ItemOf(*found, command, false);
        if (action == nullptr) return -1;
        BOOL previous = action->isEnabled() ? MF_ENABLED : MF_GRAYED;
        action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
        return previous;
    });
}

// Changes only the fields named in fMask; the item is looked up once, before its number may
// change.
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Menu> found = FindMenu(menu);
        if (found == nullptr || info == nullptr) return FALSE;
        size_t index = 0;
        QAction* action = ItemOf(*found, item, byPosition != FALSE, &index);
        if (action == nullptr) return FALSE;
        if ((info->fMask & MIIM_TYPE) && info->fType == MFT_STRING) action->setText(ToQString(info->dwTypeData));
        if (info->fMask & MIIM_STATE) action->setEnabled((info->fState & MFS_GRAYED) == 0);
        if (info->fMask & MIIM_ID) {
            // The number is kept twice and both must change together: ItemOf searches items, while
            // the action sends the number in its data when chosen.
            found->items[index].first = info->wID;
            action->setData(QVariant::fromValue(info->wID));
        }
        if (info->fMask & MIIM_DATA) action->setProperty("itemData", QVariant::fromValue(qulonglong(info->dwItemData)));
        return TRUE;
    });
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
    return OnUiThread<BOOL>(FALSE, [&]() -> BOOL {
        std::shared_ptr<Menu> found = FindMenu(menu);
        if (found == nullptr || info == nullptr) return FALSE;
        size_t index = 0;
        QAction* action = ItemOf(*found, item, byPosition != FALSE, &index);
        if (action == nullptr) return FALSE;
        if (info->fMask & MIIM_TYPE) {
            std::wstring text = ToWide(action->text());
            info->fType = MFT_STRING;
            // On input cch is the buffer's capacity, on output what CopyOut reports. Without a
            // buffer it becomes the text's length with no terminator: "Open" gives 4, so the
            // caller needs room for 5.
            if (info->dwTypeData != nullptr && info->cch > 0)
                info->cch = UINT(CopyOut(text, info->dwTypeData, int(info->cch)));
            else
                info->cch = UINT(text.size());
        }
        if (info->fMask & MIIM_STATE) info->fState = action->isEnabled() ? 0 : MFS_GRAYED;
        if (info->fMask & MIIM_ID) info->wID = found->items[index].first;
        // An item whose data was never set has no such property, which reads as 0.
        if (info->fMask & MIIM_DATA) info->dwItemData = UINT_PTR(action->property("itemData").toULongLong());
        return TRUE;
    });
}

namespace platform_testing {

// An unknown menu or command gives an empty string, just as an item without text does.
std::wstring MenuItemText(HMENU menu, UINT command) {
    return OnUiThread<std::wstring>(std::wstring(), [&]() -> std::wstring {
        std::shared_ptr<Menu> found = FindMenu(menu);
        QAction* action = found != nullptr ? ItemOf(*found, command, false) : nullptr;
        return action != nullptr ? ToWide(action->text()) : std::wstring();
    });
}

bool MenuItemEnabled(HMENU menu, UINT command) {
    return OnUiThread<bool>(false, [&] {
        std::shared_ptr<Menu> found = FindMenu(menu);
        QAction* action = found != nullptr ? ItemOf(*found, command, false) : nullptr;
        return action != nullptr && action->isEnabled();
    });
}

}  // namespace platform_testing
