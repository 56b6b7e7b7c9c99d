// The program's name and version, in one place for the About box and `--version`.
#pragma once

#define PELICAN_PROGRAM_NAME L"Pelican Courier"
#define PELICAN_PROGRAM_VERSION L"3.1"
// "Pelican Courier 3.1": the first line `pelican-courier --version` prints.
#define PELICAN_NAME_AND_VERSION PELICAN_PROGRAM_NAME L" " PELICAN_PROGRAM_VERSION
