// Pictures 129 (folder images) and 135 (the Request IP button) and the program icon.
#include "embedded_files.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

const PictureTemplate pictureTable[] = {
    {IDB_FOLDERS, embedded_folders_png, embedded_folders_png_size},
    {IDB_REQUEST_IP, embedded_request_ip_png, embedded_request_ip_png_size},
};
const int pictureTableCount = int(sizeof pictureTable / sizeof pictureTable[0]);
const PictureTemplate programIcon = {0, embedded_icon_png, embedded_icon_png_size};
