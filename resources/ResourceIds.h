// Numbers of the resources in the resource library "Res_VANTO.dll" and the
// command ids of its menus and accelerators. Shared by the resource scripts
// and the program; plain #defines so the resource compiler reads them too.
#pragma once

// ---- resources of Res_VANTO.dll ----
#define IDM_MAIN_MENU           101   // main window menu
#define IDM_PREVIEW_MENU        102   // preview window menu
#define IDD_FORM_DIALOG         103   // the one dialog template; a form fills its client area
#define IDM_ALBUM_CONTEXT       105   // album context menu (sub-menu 0)
#define IDI_LUMORA              106   // program and window icon
#define IDM_TREE_CONTEXT        108   // folder tree context menu (sub-menu 0)
#define IDA_MAIN                108   // accelerator table
#define IDI_LOCKED              111   // locked picture (the slide show's overlay)
#define IDI_SLIDE_MARKED        113   // slide show overlay: marked picture
#define IDI_SLIDE_PLAYING       114   // slide show overlay: the show plays
#define IDCUR_EYEDROPPER        115   // eyedropper cursor
#define IDCUR_HAND              116   // hand cursor
#define IDR_SHADOW_PNG          121   // drop-shadow picture, type "PNG"

// ---- resources of Lumora.exe ----
#define IDI_PROGRAM             1

// ---- main window commands ----
#define ID_OPEN_PREVIEW         40001
#define ID_OPEN_PREVIEW_NEW     40002
#define ID_SAVE_AS              40003
#define ID_FILE_INFO            40004
#define ID_EXIT                 40005
#define ID_BATCH_RENAME         40006
#define ID_PRINT_SETUP          40007
#define ID_PRINT                40008
#define ID_SLIDE_SHOW           40009
#define ID_SELECT_ALL           40010
#define ID_SELECT_MARKED        40011
#define ID_SELECT_LOCKED        40012
#define ID_SELECT_NONE          40013
#define ID_INVERT_SELECTION     40014
#define ID_ROTATE_CW            40015
#define ID_ROTATE_CCW           40016
#define ID_MARK                 40017
#define ID_LOCK                 40018
#define ID_DELETE               40019
#define ID_RESERVED_1           40021   // always greyed
#define ID_RESERVED_2           40022
#define ID_RESERVED_3           40023
#define ID_VIEW_SMALLEST        40025
#define ID_VIEW_SMALL           40026
#define ID_VIEW_MEDIUM          40027
#define ID_VIEW_DETAIL          40028
#define ID_VIEW_LARGE           40098
#define ID_SHOW_RAW_ONLY        40029
#define ID_SHOW_JPEG_ONLY       40099
#define ID_SHOW_TIFF_ONLY       40100
#define ID_SHOW_ALL             40030
#define ID_SHOW_MARKED          40031
#define ID_SHOW_UNMARKED        40032
#define ID_SHOW_LOCKED          40033
#define ID_SHOW_UNLOCKED        40034
#define ID_SORT_NAME            40035
#define ID_SORT_TYPE            40036
#define ID_SORT_SIZE            40037
#define ID_SORT_DATE            40038
#define ID_SORT_NONE            40039
#define ID_SORT_REVERSE         40040
#define ID_SORT_REVERSE_2       40075   // same action as 40040 in the main window
#define ID_REFRESH              40041
#define ID_MONITOR_CHECK        40042
#define ID_USER_MANUAL          40043
#define ID_ABOUT                40044
#define ID_WEB_PAGE             40045
#define ID_CUT                  40081
#define ID_COPY                 40082
#define ID_PASTE                40083
#define ID_RENAME               40084
#define ID_EDIT_COPY            40104
#define ID_EDIT_PASTE           40105
#define ID_EDIT_CUT             40106

// ---- folder tree context menu ----
#define ID_TREE_NEW_FOLDER      40087
#define ID_TREE_CUT             40088
#define ID_TREE_COPY            40089
#define ID_TREE_PASTE           40090
#define ID_TREE_DELETE          40091

// ---- preview window commands (besides the shared ones above) ----
#define ID_PREVIEW_PRINT_SETUP  40050
#define ID_PREVIEW_PRINT        40051
#define ID_PREVIEW_CLOSE        40052
#define ID_WRITE_SETTINGS_TO_FILE 40059
#define ID_PREVIOUS_FILE        40061
#define ID_NEXT_FILE            40062
#define ID_MODE_AS_SHOT         40065
#define ID_MODE_AUTO            40066
#define ID_MODE_CUSTOM          40067
#define ID_CLIPPING_WARNING     40069
#define ID_ADJUST_PANEL         40070
#define ID_PREVIEW_ABOUT        40072
#define ID_PREVIEW_WEB_PAGE     40073
#define ID_RULERS               40075
#define ID_ZOOM_IN              40095
#define ID_ZOOM_OUT             40096
#define ID_IMPORT_SETTINGS      40101
#define ID_EXPORT_SETTINGS      40102
