// Numbers of the program's resources: dialogs, controls, commands, menus, pictures and
// texts of the string table.
#pragma once

// Dialog templates.
#define IDD_MAIN 101
#define IDD_SELECTION 102
#define IDD_BROWSER 109
#define IDD_CHOOSER 126
#define IDD_ANALYSIS 127

// Main dialog controls.
#define IDC_OWN_IP 121
#define IDC_RECIPIENT 122
#define IDC_CHOOSE_FILES 111
#define IDC_STOP 131
#define IDC_SEND 114
#define IDC_STORE_PATH 123
#define IDC_CHOOSE_DIRECTORY 125
#define IDC_STATUS 110
#define IDC_PROGRESS 113
#define IDC_OWN_IP_LABEL 1023
#define IDC_RECIPIENT_LABEL 1024
#define IDC_STORE_PATH_LABEL 1025
#define IDC_SELECTION_LINE 1016
#define IDC_BANNER_TITLE 1013
#define IDC_BANNER_CONTENT 1014
#define IDC_BANNER_PICTURE 1015
#define IDC_REQUEST_IP 112

// Main menu bar (definition 102), its soft keys and the drop-down's commands.
#define IDR_MAIN_MENUBAR 102
#define IDR_MAIN_MENU 102
#define IDM_MENU 103
#define IDM_EXIT 104
#define IDM_CHOOSE_FILES 107
#define IDM_SEND 108
#define IDM_CHOOSE_DIRECTORY 128
#define IDM_STOP 130
#define IDM_ABOUT 132
#define IDM_REQUEST_IP 134

// Menu bars of the selection dialogs: 115 (Cancel and Ok), 133 (Ok only).
#define IDR_CANCEL_OK_MENUBAR 115
#define IDR_OK_MENUBAR 133
#define IDM_CANCEL 116
#define IDM_OK 117

// Selection dialog.
#define IDC_SELECTION_LIST 1017
#define IDC_DELETE 1018
#define IDC_ADD 1020

// File browser.
#define IDC_BROWSER_LIST 120
#define IDC_UP 1018

// Directory chooser: the tree it creates.
#define IDC_DIRECTORY_TREE 127

// The selection dialogs as a desktop user expects them (570-589): their titles, the
// current path above the list, the hidden entries' toggle, sizes, and the chooser's
// new folder (dialog 586 asks for its name).
#define IDS_SELECTION_TITLE 570
#define IDS_BROWSER_TITLE 571
#define IDS_CHOOSER_TITLE 572
#define IDS_SHOW_HIDDEN 573
#define IDS_HIDE_HIDDEN 574
#define IDS_NEW_FOLDER 575
#define IDS_NEW_FOLDER_PROMPT 576
#define IDS_FOLDER_NAME_EMPTY 577
#define IDS_FOLDER_NAME_BAD 578
#define IDS_FOLDER_EXISTS 579
#define IDS_FOLDER_NOT_ALLOWED 580
#define IDS_FOLDER_NOT_MADE 581
#define IDC_BROWSER_PATH 582
#define IDC_HIDDEN_TOGGLE 583
#define IDC_CHOOSER_PATH 584
#define IDC_NEW_FOLDER 585
#define IDD_NEW_FOLDER 586
#define IDC_NEW_FOLDER_PROMPT 587
#define IDC_NEW_FOLDER_NAME 588

// "Wait..." dialog.
#define IDC_ANALYSIS_MESSAGE 1026
#define IDC_ANALYSIS_PROGRESS 1022

// Pictures.
#define IDB_FOLDERS 129
#define IDB_REQUEST_IP 135

// String table.
#define IDS_EXIT 105
#define IDS_MENU 106
#define IDS_YOUR_IP 109
#define IDS_RECIPIENT_IP 110
#define IDS_SELECTED_COUNTS 111
#define IDS_SELECT_FILES 112
#define IDS_STOP 113
#define IDS_SEND_FILE 114
#define IDS_STORE_PATH 115
#define IDS_CANCELED 116
#define IDS_RECEIVING 117
#define IDS_CANCEL 118
#define IDS_OK 119
#define IDS_RECEIVING_COMPLETE 120
#define IDS_NOT_ALL_RECEIVED 121
#define IDS_OLD_VERSION 122
#define IDS_SET_STORE_PATH 123
#define IDS_SERVER_STARTING 124
#define IDS_CANNOT_START_SERVER 125
#define IDS_SERVER_RUNNING 126
#define IDS_PREPARING 127
#define IDS_CONNECTING 128
#define IDS_SENDING 129
#define IDS_SENDING_RATE 130
#define IDS_TRANSFER_COMPLETE 131
#define IDS_NOT_ALL_SENT 132
#define IDS_CHOOSE_FILES_FIRST 134
#define IDS_ANALYZING 135
#define IDS_ADD 137
#define IDS_DELETE 139
#define IDS_NAME 141
#define IDS_SIZE 142
#define IDS_PATH 143
#define IDS_SPECIFY_RECIPIENT 145
#define IDS_RECIPIENT_RECEIVED 147
#define IDS_RECEIVING_RATE 148
#define IDS_UP 149
#define IDS_CHOOSE_FILES 150
#define IDS_REQUEST_IP 151
#define IDS_CHOOSE_DIRECTORY 152
#define IDS_ABOUT 153
// The main menu's desktop commands.
#define IDM_HISTORY 160
#define IDM_PAUSE_RECEIVING 161
#define IDS_HISTORY 460
#define IDS_PAUSE_RECEIVING 461
#define IDS_RESUME_RECEIVING 462
// Receiving paused, and a running batch's progress beyond the rate (540-559); the line
// under the progress bar that shows it.
#define IDC_PROGRESS_LINE 540
#define IDS_RECEIVING_PAUSED 540
#define IDS_PROGRESS_FILES_OF 541
#define IDS_PROGRESS_FILE_OF_ONE 542
#define IDS_PROGRESS_FILES 543
#define IDS_PROGRESS_ONE_FILE 544
#define IDS_PROGRESS_TIME_LEFT 545
#define IDS_TIME_HOURS 546
#define IDS_TIME_MINUTES 547
#define IDS_TIME_SECONDS 548
#define IDS_TITLE_WITH_PERCENT 549
// Why a batch was not stored whole, after text 121; and the free-space refusal.
#define IDS_REASON_NO_SPACE 200
#define IDS_REASON_CANNOT_WRITE 201
#define IDS_REASON_BROKEN 202
#define IDS_REASON_STOPPED 203
#define IDS_REASON_REFUSED 204
#define IDS_REASON_MORE 205
#define IDS_REASON_SHORT 206
#define IDS_NO_FREE_SPACE 207
#define IDS_RECEIVING_BY_SERVICE 208
// Texts of the sender beyond the first program's.
#define IDS_SOCKET_ERROR 220
#define IDS_LISTEN_SOCKET_ERROR 240
// The command line (`pelican-courier send`, `receive`, `--help`): its help, its usage
// errors, its messages and its progress line.
#define IDS_CLI_HELP_USAGE 300
#define IDS_CLI_HELP_WINDOW 301
#define IDS_CLI_HELP_COMMANDS 302
#define IDS_CLI_HELP_OPTIONS 303
#define IDS_CLI_HELP_EXIT 304
#define IDS_CLI_UNKNOWN_OPTION 305
#define IDS_CLI_MISSING_VALUE 306
#define IDS_CLI_OPTION_TWICE 307
#define IDS_CLI_NO_PATHS 308
#define IDS_CLI_EXTRA_ARGUMENT 309
#define IDS_CLI_VALUE_TOO_LONG 310
#define IDS_CLI_TOO_MANY_ARGUMENTS 311
#define IDS_CLI_TRY_HELP 312
#define IDS_CLI_NO_RECIPIENT 313
#define IDS_CLI_NO_STORE 314
#define IDS_CLI_NOT_A_FOLDER 315
#define IDS_CLI_WINDOW_RECEIVES 316
#define IDS_CLI_SERVICE_RECEIVES 317
#define IDS_CLI_SENT 320
#define IDS_CLI_NOTHING_CHOSEN 321
#define IDS_CLI_LEFT_OUT 328
#define IDS_CLI_RECEIVER_RESET 329
#define IDS_CLI_BROKEN 330
#define IDS_CLI_NO_CLOSE 331
#define IDS_CLI_STOPPED 332
#define IDS_CLI_STOPPED_EARLY 333
#define IDS_CLI_CANCELLED 334
#define IDS_CLI_PROGRESS 343
#define IDS_CLI_FILE_SHRANK 344
#define IDS_CLI_RATE 345
#define IDS_CLI_PATHS_TOO_LONG 346
#define IDS_CLI_RECEIVED_BATCH 347
#define IDS_CLI_FILE_SENT 348
#define IDS_CLI_FILE_SENT_PART 349
#define IDS_CLI_ONE_FILE 350
#define IDS_CLI_FILES 351
#define IDS_CLI_HELP_VERBOSE 352
// Why a connection or the listener failed, shared by the window (a line under the error
// box's text) and the command line (its message, first letter lowered, no full stop).
#define IDS_NET_NO_SOCKET 430
#define IDS_NET_BAD_ADDRESS 431
#define IDS_NET_REFUSED 432
#define IDS_NET_UNREACHABLE 433
#define IDS_NET_CONNECT_TIMEOUT 434
#define IDS_NET_CONNECT_FAILED 435
#define IDS_NET_PORT_IN_USE 436
#define IDS_NET_CANNOT_BIND 437
#define IDS_NET_CANNOT_LISTEN 438
#define IDS_NET_LISTEN_NO_SOCKET 439
// The system's errors in words, inside the reasons and the command line's messages.
#define IDS_NET_ERROR_NET_UNREACHABLE 440
#define IDS_NET_ERROR_HOST_UNREACHABLE 441
#define IDS_NET_ERROR_REFUSED 442
#define IDS_NET_ERROR_TIMED_OUT 443
#define IDS_NET_ERROR_RESET 444
#define IDS_NET_ERROR_ABORTED 445
#define IDS_NET_ERROR_NET_DOWN 446
#define IDS_NET_ERROR_OTHER 447
// The desktop notification of a received batch (500-519).
#define IDS_NOTE_RECEIVED 500
#define IDS_NOTE_NOT_ALL_RECEIVED 501
#define IDS_NOTE_STOPPED 502
#define IDS_NOTE_REFUSED 503
#define IDS_NOTE_ONE_FILE 504
#define IDS_NOTE_FILES 505
#define IDS_NOTE_BYTES 506
#define IDS_NOTE_KB 507
#define IDS_NOTE_MB 508
#define IDS_NOTE_GB 509
#define IDS_NOTE_REPLACED 510
#define IDS_NOTE_MORE 511
#define IDS_NOTE_OPEN_FOLDER 512
// Paths given on the command line or by a second start (410-419).
#define IDS_START_PATH_NOT_FOUND 410
#define IDS_START_PATH_TOO_LONG 411
// The received batches' window (520-539): its template, controls and texts.
#define IDD_HISTORY 520
#define IDC_HISTORY_LIST 521
#define IDC_OPEN_FOLDER 522
#define IDC_HISTORY_NOTE 523
#define IDS_HISTORY_WHEN 520
#define IDS_HISTORY_FROM 521
#define IDS_HISTORY_FILES 522
#define IDS_HISTORY_SIZE 523
#define IDS_HISTORY_ITEMS 524
#define IDS_HISTORY_REPLACED 525
#define IDS_HISTORY_RESULT 526
#define IDS_OPEN_FOLDER 527
#define IDS_HISTORY_EMPTY 528
#define IDS_HISTORY_DAMAGED 529
#define IDS_HISTORY_CHOOSE_BATCH 530
#define IDS_HISTORY_NOT_SHOWN 531
#define IDS_HISTORY_END_WHOLE 532
#define IDS_HISTORY_END_SHORT 533
#define IDS_HISTORY_END_REFUSED 534
#define IDS_HISTORY_REPLACED_NAMES 535
// Tooltips of the main window's picture button and "..." buttons (590-609).
#define IDS_TIP_REQUEST_IP 590
#define IDS_TIP_CHOOSE_FILES 591
#define IDS_TIP_CHOOSE_DIRECTORY 592
// Files and folders dropped on the main window (560-569).
#define IDS_DROP_REFUSED_ONE 560
#define IDS_DROP_REFUSED_MANY 561
#define IDS_DROP_LIST_TOO_LONG 562
// The recipient box's list of peers (640-659).
#define IDS_PEER_WITH_NAME 640
#define IDS_PEER_NOT_HEARD 641
#define IDS_PEER_NAMED_NOT_HEARD 642
