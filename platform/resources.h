// The program's resources as data: dialog templates, menu-bar definitions, menus, the
// string table and pictures. The program defines one ResourceTable (its module
// instance); the layer builds windows, menus and images from it.
#pragma once

#include "platform/windef.h"

// What a control of a dialog template is. Positions and sizes are dialog units.
enum ControlKind {
    CONTROL_EDIT,            // single-line edit
    CONTROL_BUTTON,          // push button
    CONTROL_STATIC_TEXT,     // label
    CONTROL_STATIC_PICTURE,  // picture (pictureId), or empty
    CONTROL_PROGRESS,        // progress bar
    CONTROL_LISTVIEW,        // report-view list with columns
    CONTROL_LISTBOX,         // list of strings
    CONTROL_TREEVIEW,        // tree of nodes
    CONTROL_COMBOBOX,        // edit box with a drop-down list of strings (CBS_DROPDOWN)
};

// Styles of template controls (only the ones the program uses).
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_BORDER 0x00800000L
#define WS_TABSTOP 0x00010000L
#define WS_VSCROLL 0x00200000L
#define WS_CHILD 0x40000000L
#define WS_POPUP 0x80000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
// A sizing frame: the user may resize the dialog, never below the room its template
// gives its controls.
#define WS_THICKFRAME 0x00040000L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_NOTIFY 0x0100L
#define SS_SUNKEN 0x1000L  // framed picture
#define PBS_SMOOTH 0x01
#define LVS_REPORT 0x0001
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L  // the text after an item's last tab stands right-aligned, as a column
#define CBS_DROPDOWN 0x0002L
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define DS_CENTER 0x0800L

struct DialogItemTemplate {
    WORD id;
    ControlKind kind;
    DWORD style;
    const WCHAR* text;  // may be null
    short x, y, cx, cy;
    WORD pictureId;  // CONTROL_STATIC_PICTURE: picture resource, 0 for none
};

// A dialog template (the DLGTEMPLATE of the layer).
struct DLGTEMPLATE {
    WORD id;
    DWORD style;
    const WCHAR* caption;
    short cx, cy;
    const WCHAR* fontName;
    WORD pointSize;
    const DialogItemTemplate* items;
    int itemCount;
};

// Menu bar definition (the shell's menu-bar resource): up to two soft keys, left and
// right. A button with a menuId drops down entry subMenuIndex of that menu.
#define MENUBAR_BUTTON_ENABLED 0x04
#define MENUBAR_BUTTON_HIDDEN 0x08
struct MenuBarButtonTemplate {
    WORD command;
    WORD textId;  // string table number
    BYTE state;   // MENUBAR_BUTTON_ENABLED and/or MENUBAR_BUTTON_HIDDEN
    WORD menuId;  // 0: a plain button
    int subMenuIndex;
};
struct MenuBarTemplate {
    WORD id;
    const MenuBarButtonTemplate* buttons;
    int buttonCount;
};

struct MenuItemTemplate {
    WORD command;
    const WCHAR* text;
};
struct PopupTemplate {
    const WCHAR* text;
    const MenuItemTemplate* items;
    int itemCount;
};
struct MenuTemplate {
    WORD id;
    const PopupTemplate* popups;
    int popupCount;
};

struct StringTemplate {
    UINT id;
    const WCHAR* text;
};

// A picture in one of the formats the layer's image loader reads (PNG, BMP, ...).
struct PictureTemplate {
    WORD id;
    const BYTE* bytes;
    size_t size;
};

struct ResourceTable {
    const DLGTEMPLATE* const* dialogs;
    int dialogCount;
    const MenuBarTemplate* const* menuBars;
    int menuBarCount;
    const MenuTemplate* const* menus;
    int menuCount;
    const StringTemplate* strings;
    int stringCount;
    const PictureTemplate* pictures;
    int pictureCount;
    const PictureTemplate* icon;  // the program icon
};

#define MAKEINTRESOURCEW(i) ((LPCWSTR)(UINT_PTR)((WORD)(i)))
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_BITMAP MAKEINTRESOURCEW(2)

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type);
// For RT_DIALOG the result points at the DLGTEMPLATE.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
const MenuBarTemplate* FindMenuBarTemplate(HINSTANCE instance, WORD id);
const MenuTemplate* FindMenuTemplate(HINSTANCE instance, WORD id);
const PictureTemplate* FindPictureTemplate(HINSTANCE instance, WORD id);
