// The advertising banner below the progress bar: one ad asked for at each start, its
// picture downloaded, title, content and picture laid out, and a tap that opens the
// ad's link.
//
// The banner thread runs alone: nothing waits for it, so a slow or silent ad server
// holds up neither the window, nor a transfer, nor the program's end (which does not
// wait for worker threads). Every failure is silent and leaves the banner hidden.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windef.h"

// A picture body of more bytes than this is no picture (the ad server is an outside
// service, and an endless body would fill the disk).
constexpr int64_t PICTURE_MAX_BYTES = int64_t(1) << 20;

// Creates the ad (the request), publishes it in appState.advert, downloads the picture
// and shows the banner in the main dialog; then ends. Result 0.
DWORD BannerThread(LPVOID unused);

class Advertisiment {
public:
    // Asks the ad service for one ad, blocking while it waits, and fills the fields from
    // the reply; every failure, and a build without an ad service, leaves them empty.
    // Takes the dialog's area into appState.dialogRect when no request has taken it.
    explicit Advertisiment(HWND dialog);

    // Downloads the picture (pictureUrlPng when there is one, else pictureUrl) into the
    // picture file. true, with bannerReady set, when the body was saved whole (possibly
    // empty, or cut short by a broken connection); false when there is no picture, the
    // reply has no end of headers in its first chunk, or the body exceeds
    // PICTURE_MAX_BYTES or cannot be written (the file is then left empty).
    bool fetch();
    // Lays the three banner controls out and shows them, or hides those that have
    // nothing to show. Texts are shown plain, whatever markup they hold.
    void show();
    // Opens link with the desktop (http and https links only); nothing when it is empty.
    // User-interface thread.
    void openLink();

    int32_t id = 0;  // kept with the record, read by nothing
    std::string title;
    std::string content;
    int32_t responseType = 0;  // kept with the record, read by nothing
    std::string link;          // unchanged once the ad is published
    std::string pictureUrl;
    std::string pictureUrlPng;
    bool bannerReady = false;  // banner thread only
    HWND dialog = nullptr;
};

// Gives the control a bold variant of its own font, 11 pixels high; the font lives as
// long as the control.
void setBoldFont(HWND control);

// The directory of the picture file, with its final "/": the program's per-user cache
// folder, made when it is missing (the program's own directory is not writable here).
// At most 260 bytes; empty when there is no such folder.
std::string getModuleDirectory();

// The picture file: getModuleDirectory() followed by "banner"; empty without a folder.
std::string PicturePath();
