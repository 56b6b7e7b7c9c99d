// The banner thread, the banner's layout and its link.
#include "banner/banner.h"

#include <new>

#include "banner/banner_layout.h"
#include "banner/banner_state.h"
#include "core/app_state.h"
#include "core/text_helpers.h"
#include "platform/aygshell.h"
#include "platform/wingdi.h"
#include "resources/resource_ids.h"

std::mutex dialogRectLock;

RECT DialogArea(HWND dialog) {
    RECT client{};
    POINT origin{0, 0};
    if (!GetClientRect(dialog, &client) || !ClientToScreen(dialog, &origin)) return RECT{};
    return RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

namespace {

constexpr LONG BANNER_FONT_HEIGHT = -11;  // a character height of 11 pixels

// Shows the control at its place and returns true, or hides it and returns false.
bool PlaceControl(HWND control, const BannerPlace& place) {
    if (!place.shown) {
        ShowWindow(control, SW_HIDE);
        return false;
    }
    ShowWindow(control, SW_SHOW);
    MoveWindow(control, place.x, place.y, place.width, place.height, TRUE);
    return true;
}

// A text line of the banner: placed and given its text and bold font, or hidden.
void ShowLine(HWND dialog, int id, const BannerPlace& place, const std::string& text) {
    HWND control = GetDlgItem(dialog, id);
    if (!PlaceControl(control, place)) return;
    SetWindowTextW(control, Widen(text).c_str());
    setBoldFont(control);
}

void ShowPicture(HWND dialog, const BannerPlace& place, HBITMAP picture) {
    HWND control = GetDlgItem(dialog, IDC_BANNER_PICTURE);
    if (!PlaceControl(control, place)) return;
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
}

int LineHeight(HWND dialog) {
    TEXTMETRICW metrics{};
    HDC context = GetDC(dialog);
    GetTextMetricsW(context, &metrics);
    ReleaseDC(dialog, context);
    return metrics.tmHeight + metrics.tmDescent + metrics.tmExternalLeading;
}

}  // namespace

DWORD BannerThread(LPVOID) {
    // Worker threads address the main dialog through mainWindow: mainDialog may already
    // name a selection dialog when this thread gets to run.
    auto* advert = new (std::nothrow) Advertisiment(appState.mainWindow.load());
    if (advert == nullptr) return 0;
    appState.advert = advert;  // taps reach openLink from here on
    advert->fetch();
    advert->show();
    return 0;
}

void Advertisiment::show() {
    // The request took the dialog's area; a desktop window may have moved or changed its
    // size since (the window manager places it once it shows), and the progress bar is
    // measured where it is now, so the area is taken again, in the same moment.
    BannerMeasures measures{};
    RECT area = DialogArea(dialog);
    {
        std::lock_guard<std::mutex> guard(dialogRectLock);
        if (area.bottom > area.top) appState.dialogRect = area;
        measures.dialogRect = appState.dialogRect;
    }
    RECT progress{};
    GetWindowRect(GetDlgItem(dialog, IDC_PROGRESS), &progress);
    measures.progressBottom = progress.bottom;
    measures.lineHeight = LineHeight(dialog);
    measures.frame = GetSystemMetrics(SM_CXDLGFRAME);
    measures.hasTitle = !title.empty();
    measures.hasContent = !content.empty();

    HBITMAP picture = nullptr;
    if (bannerReady) {
        picture = SHLoadImageFile(Widen(PicturePath()).c_str());
        BITMAP size{};
        if (picture != nullptr && GetObjectW(picture, sizeof size, &size) == int(sizeof size)) {
            measures.hasPicture = true;
            measures.pictureWidth = size.bmWidth;
            measures.pictureHeight = size.bmHeight;
        }
    }

    BannerLayout layout = LayOutBanner(measures);
    ShowLine(dialog, IDC_BANNER_TITLE, layout.title, title);
    ShowLine(dialog, IDC_BANNER_CONTENT, layout.content, content);
    ShowPicture(dialog, layout.picture, picture);
}

void Advertisiment::openLink() {
    if (link.empty()) return;
    std::wstring address = Widen(link);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.lpFile = address.c_str();
    ShellExecuteExW(&info);
}

void setBoldFont(HWND control) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    description.lfWeight = FW_BOLD;
    description.lfHeight = BANNER_FONT_HEIGHT;
    HFONT bold = CreateFontIndirectW(&description);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
}

std::string getModuleDirectory() {
    WCHAR folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_INTERNET_CACHE, TRUE)) return std::string();
    std::string directory = Narrow(folder) + "/";
    if (directory.size() > MAX_PATH) return std::string();
    return directory;
}

std::string PicturePath() {
    std::string directory = getModuleDirectory();
    return directory.empty() ? std::string() : directory + "banner";
}
