/* The host's dialog manager as the plug-in sees it: nine suites acquired
 * through the basic suite of VLTypes.h, their opaque handles, callback types
 * and constants. Plain C; both sides include it.
 *
 * Conventions of every suite below:
 * - Every routine returns 0 or a negative host error code; vlParamErr for a
 *   null handle or pointer argument that is required, an unknown item id or
 *   an operation the item's kind does not have.
 * - Booleans are int32_t: 0 false, anything else true.
 * - Rectangles are host rectangles (top, left, bottom, right), half-open, in
 *   pixels. An item's bounds are in the coordinates of the dialog's client
 *   area; its local rectangle is (0, 0, height, width).
 * - Texts are UTF-8 and null-terminated.
 * - Callbacks run on the host's main thread inside the modal run, one at a
 *   time; a callback must not let an exception or a longjmp escape. A
 *   callback that fails reports it with the dialog suite's EndModalWithError.
 * - The numbering of styles, masks, actions, keys, fonts, colours and frame
 *   styles is this dialog manager's own. */
#ifndef VISTALOOM_SDK_VLDIALOGSUITES_H
#define VISTALOOM_SDK_VLDIALOGSUITES_H

#include <stdint.h>

#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Suite names and versions. */
#define kVLDMBasicSuite "CDM Basic Suite"
#define kVLDMBasicSuiteVersion 6
#define kVLDMDialogSuite "CDM Dialog Suite"
#define kVLDMDialogSuiteVersion 5
#define kVLDMDrawerSuite "CDM Drawer Suite"
#define kVLDMDrawerSuiteVersion 3
#define kVLDMEntrySuite "CDM Entry Suite"
#define kVLDMEntrySuiteVersion 5
#define kVLDMIconSuite "CDM Icon Suite"
#define kVLDMIconSuiteVersion 2
#define kVLDMItemSuite "CDM Item Suite"
#define kVLDMItemSuiteVersion 8
#define kVLDMListSuite "CDM List Suite"
#define kVLDMListSuiteVersion 2
#define kVLDMNotifierSuite "CDM Notifier Suite"
#define kVLDMNotifierSuiteVersion 2
#define kVLDMTrackerSuite "CDM Tracker Suite"
#define kVLDMTrackerSuiteVersion 1

/* Opaque handles. Dialogs, items, timers and drawers belong to the dialog
 * manager; a handle is valid until its object is destroyed (an item by
 * DestroyItem or the end of the modal run, a drawer by its release, a timer
 * by its firing or cancellation). Notifiers and trackers are valid only
 * during the callback that receives them. */
typedef struct VLDMDialog* VLDMDialogRef;
typedef struct VLDMItem* VLDMItemRef;
typedef struct VLDMNotifier* VLDMNotifierRef;
typedef struct VLDMTracker* VLDMTrackerRef;
typedef struct VLDMDrawer* VLDMDrawerRef;
typedef struct VLDMIcon* VLDMIconRef;
typedef struct VLDMWindow* VLDMWindowRef;
typedef struct VLDMTimer* VLDMTimerRef;
/* The platform drawing port behind a drawer; the pixel display draws on it. */
typedef void* VLDMPlatformPort;
/* The host's reference to a plug-in (from the parameter block); it tells the
 * dialog manager whose resources templates, pictures and cursors come from. */
typedef const void* VLDMPluginRef;

/* Callbacks. */
typedef void (*VLDMDialogInitProc)(VLDMDialogRef dialog);
/* Runs when the dialog is destroyed after its modal run ended; its items
 * still exist. */
typedef void (*VLDMDialogDestroyProc)(VLDMDialogRef dialog);
typedef void (*VLDMDialogNotifyProc)(VLDMDialogRef dialog, VLDMNotifierRef notifier);
/* Returns true when the event was handled. A key stroke left unhandled gets
 * the dialog's standard keys: Escape and the cancel key cancel the dialog
 * (the modal run ends with vlDMCancelItem), Return and Enter press an
 * enabled, visible default button. */
typedef int32_t (*VLDMDialogTrackProc)(VLDMDialogRef dialog, VLDMTrackerRef tracker);
typedef void (*VLDMItemDrawProc)(VLDMItemRef item, VLDMDrawerRef drawer);
/* Returns true to have the item notified of a user change after the event.
 * Buttons, check boxes, sliders and scroll bars also notify on their own
 * user actions (a click, a step, the end of a drag). */
typedef int32_t (*VLDMItemTrackProc)(VLDMItemRef item, VLDMTrackerRef tracker);
typedef void (*VLDMItemNotifyProc)(VLDMItemRef item, VLDMNotifierRef notifier);
typedef void (*VLDMTimerProc)(VLDMDialogRef dialog, VLDMTimerRef timer);

/* Dialog styles. */
enum {
    vlDMStyleAlert = 1,          /* fixed size, no window-manager controls but close */
    vlDMStyleResizableModal = 10 /* modal, resizable by the user */
};

/* Standard item ids. */
enum {
    vlDMOKItem = 1,          /* its default notification ends the modal run with 1 */
    vlDMCancelItem = 2,      /* its default notification ends the modal run with 2 */
    vlDMDialogFrameItem = -6 /* the dialog's own frame, item of its bounds notifications */
};

/* Item type names. Template items get these types too. */
#define kVLDMDefaultButtonType "CDM Default Push Button Type"
#define kVLDMButtonType "CDM Push Button Type"
#define kVLDMPicturePushButtonType "CDM Picture Push Button Type"
#define kVLDMPictureRadioButtonType "CDM Picture Radio Button Type"
#define kVLDMCheckBoxType "CDM Check Box Type"
/* An automatic radio button: a user's click turns it on and every other
 * automatic radio button of the dialog off. */
#define kVLDMRadioButtonType "CDM Radio Button Type"
#define kVLDMSliderType "CDM Slider Type"
/* Horizontal when its bounds are wider than high, vertical otherwise. */
#define kVLDMScrollbarType "CDM Scrollbar Type"
/* Drawn by its draw callback; every pointer and key event in its mask goes to
 * its track callback. */
#define kVLDMUserType "CDM User Type"
#define kVLDMGroupBoxType "CDM Group Box Type"
/* A drawn outline (frame style below); a captioned style shows its text. */
#define kVLDMFrameType "CDM Frame Type"
#define kVLDMStaticTextType "CDM Static Text Type"
/* The type of the dialog's own frame item (id vlDMDialogFrameItem). */
#define kVLDMDialogFrameType "CDM Dialog Frame Type"

/* Notifier types. */
#define kVLDMUserChangedNotifier "CDM User Changed Notifier"
#define kVLDMBoundsChangedNotifier "CDM Bounds Changed Notifier"
/* The user asked the dialog to close without pressing one of its buttons:
 * the window's close button, or Escape or the cancel key left unhandled by
 * the dialog's track callback. The dialog's notification callback gets it
 * for item vlDMDialogFrameItem; its default handling ends the modal run
 * with vlDMCancelItem. */
#define kVLDMCloseRequestNotifier "CDM Close Request Notifier"

/* Tracker actions. */
enum {
    vlDMActionButtonDown = 2,
    vlDMActionButtonUp = -2,
    vlDMActionMoveButtonDown = 1,
    vlDMActionMoveButtonUp = -1,
    vlDMActionSpaceDown = 9,
    vlDMActionSpaceUp = -9,
    vlDMActionKeyStroke = -15,
    vlDMActionPointerEnter = 7,
    vlDMActionPointerLeave = -7,
    vlDMActionModifiersChanged = 11 /* Shift, Ctrl or Alt went down or up */
};

/* Action masks: which events reach a track callback. Pointer events go to
 * the item under the pointer (while a button is held, to the item that got
 * the press) and, over no item, to the dialog. Space-bar events go to the
 * item under the pointer, else to the item with the input focus. Key strokes
 * go to the dialog. Enter and leave are those of the dialog's window. */
enum {
    vlDMMaskButtonDown = 0x2,
    vlDMMaskButtonUp = 0x4,
    vlDMMaskModifiersChanged = 0x80,
    vlDMMaskSpaceKey = 0x20000,
    vlDMMaskMoveButtonDown = 0x40000,
    vlDMMaskPointerEnterLeave = 0x800000,
    vlDMMaskMoveButtonUp = 0x2000000,
    vlDMMaskKeyStroke = -2147483647 - 1 /* 0x80000000 */
};
/* The masks the layout dialog uses, as their bits above spell them. */
enum {
    vlDMDialogActionMask = vlDMMaskKeyStroke | 0x840086, /* 0x80840086 */
    vlDMCanvasActionMask = 0x2060006,
    vlDMNavigatorActionMask = 0x2040006,
    vlDMScrollbarActionMask = 0x40006,
    vlDMToolButtonActionMask = 0x4
};

/* Modifier bits of a tracker. */
enum {
    vlDMModShift = 0x20,
    vlDMModCtrl = 0x40,
    vlDMModAlt = 0x80,
    vlDMModSpace = 0x200,      /* the space bar is held */
    vlDMModDoubleClick = 0x800 /* the second press of a double click, and the moves and the
                                  release that follow it */
};

/* Virtual keys; every other key reports its character code (letters as
 * typed, upper case when Ctrl is held). */
enum {
    vlDMKeyCancel = 1,
    vlDMKeyEnter = 3,
    vlDMKeyTab = 9,
    vlDMKeyReturn = 13,
    vlDMKeyEscape = 27,
    vlDMKeyLeft = 28,
    vlDMKeyRight = 29,
    vlDMKeyUp = 30,
    vlDMKeyDown = 31,
    vlDMKeySpace = 32
};

/* Frame styles of frame items. */
enum {
    vlDMFrameNone = 0,
    vlDMFrameLine = 1,     /* a black one-pixel outline */
    vlDMFrameSunken = 2,   /* a sunken bevel */
    vlDMFrameEtched = 3,   /* an etched line */
    vlDMFrameCaptioned = 4 /* an etched group outline with the item's text as caption */
};

/* Fonts of items. */
enum {
    vlDMFontDialog = 0, /* the dialog's font */
    vlDMFontSmall = 2   /* the dialog's font one point smaller */
};

/* Justification of static text. */
enum { vlDMJustifyLeft = 0, vlDMJustifyCenter = 1, vlDMJustifyRight = 2 };

/* Display options (SetDisplayOption): for static text 1 centres the text
 * vertically; for picture buttons 1 draws the bare picture without the
 * button's bevel. 0 is the plain look of either. */
enum { vlDMDisplayNormal = 0, vlDMDisplayVariant = 1 };

/* Colour indices of drawers. */
enum { vlDMColorBlack = 0, vlDMColorWhite = 15, vlDMColorRed = 16, vlDMColorGreen = 17, vlDMColorBlue = 18 };

/* Cursors: non-negative numbers are cursor resources of the plug-in. */
enum { vlDMCursorArrow = -1, vlDMCursorWait = -3 };

/* A path as the save-file dialog takes and gives it. */
enum { vlDMFileSpecPathSize = 1024 };
typedef struct VLDMFileSpec {
    char path[vlDMFileSpecPathSize]; /* UTF-8, null-terminated */
} VLDMFileSpec;

/* "CDM Basic Suite" 6. */
typedef struct VLDMBasicSuite {
    /* Shows a modal error alert with the text and an OK button; returns when
     * the user dismissed it. */
    VLErr (*ErrorAlert)(const char* text);
    /* Shows a modal message alert with the text and an OK button. */
    VLErr (*MessageAlert)(const char* text);
    /* The save-file dialog. prompt: the window title; typeList: pairs of
     * null-terminated texts (description, extension such as ".vlm") ended by
     * an empty text, i.e. "name\0ext\0\0"; folder: the folder to start in
     * (an empty path: the current folder); defaultName: the proposed file
     * name. On confirmation stores the chosen path in *chosen and 1 in
     * *confirmed; on cancel stores 0 in *confirmed and leaves *chosen. A path
     * that does not fit a VLDMFileSpec returns vlParamErr. */
    VLErr (*SaveFileDialog)(const char* prompt, const char* typeList, const VLDMFileSpec* folder,
                            const char* defaultName, VLDMFileSpec* chosen, int32_t* confirmed);
    /* The available area of the screen the dialog is on, in screen pixels. */
    VLErr (*GetScreenBounds)(VLHostRect* bounds);
    /* vlDMCursorWait shows the wait cursor over the whole program until the
     * next call; any other number ends it, so that each item shows its own
     * cursor again. */
    VLErr (*SetCursor)(int32_t cursor);
    /* Shows a modal alert with the text that asks before something is lost,
     * with a button captioned `confirm` that goes ahead and a Cancel button;
     * Cancel is the default, and Escape or closing the alert also cancel.
     * Stores 1 in *confirmed when the user went ahead, else 0. Unattended,
     * the dialog manager goes ahead at once. */
    VLErr (*ConfirmAlert)(const char* text, const char* confirm, int32_t* confirmed);
} VLDMBasicSuite;

/* "CDM Dialog Suite" 5. */
typedef struct VLDMDialogSuite {
    /* Builds the dialog from template `templateId` of the plug-in's resources
     * under the window title `name` (null or empty: the template's title),
     * calls init (may be null) before the window is first shown and runs the
     * dialog modally until it ends. Stores the id of the item that ended it
     * in *endItem. Returns vlParamErr when the template is missing or
     * malformed, or the error given to EndModalWithError. */
    VLErr (*RunModal)(VLDMPluginRef plugin, const char* name, int32_t templateId, int32_t style,
                      VLDMDialogInitProc init, void* userData, int32_t* endItem);
    /* Ends the modal run with that item id once the current callback returns. */
    VLErr (*EndModal)(VLDMDialogRef dialog, int32_t itemId);
    /* Ends the modal run with an error: RunModal returns `error` (non-zero)
     * and stores vlDMCancelItem as end item. */
    VLErr (*EndModalWithError)(VLDMDialogRef dialog, VLErr error);
    VLErr (*GetUserData)(VLDMDialogRef dialog, void** userData);
    VLErr (*SetUserData)(VLDMDialogRef dialog, void* userData);
    VLErr (*GetPluginRef)(VLDMDialogRef dialog, VLDMPluginRef* plugin);
    VLErr (*GetWindow)(VLDMDialogRef dialog, VLDMWindowRef* window);
    /* Shows or hides the window; the modal run goes on while it is hidden. */
    VLErr (*Show)(VLDMDialogRef dialog, int32_t visible);
    /* Bounds of the window's client area in screen pixels. */
    VLErr (*GetBounds)(VLDMDialogRef dialog, VLHostRect* bounds);
    /* Moves and resizes the client area (limited by the minimum size); a new
     * size notifies the dialog's notification callback with a bounds-changed
     * notifier for item vlDMDialogFrameItem before this returns. */
    VLErr (*SetBounds)(VLDMDialogRef dialog, const VLHostRect* bounds);
    /* The smallest client size the user can resize to. */
    VLErr (*SetMinimumSize)(VLDMDialogRef dialog, int32_t width, int32_t height);
    /* The item with that id (vlDMDialogFrameItem: the dialog's frame); null
     * and vlParamErr when there is none. */
    VLErr (*GetItem)(VLDMDialogRef dialog, int32_t itemId, VLDMItemRef* item);
    /* Callbacks of the dialog; null restores the default. */
    VLErr (*SetNotifyProc)(VLDMDialogRef dialog, VLDMDialogNotifyProc proc);
    VLErr (*SetTrackProc)(VLDMDialogRef dialog, VLDMDialogTrackProc proc);
    VLErr (*SetDestroyProc)(VLDMDialogRef dialog, VLDMDialogDestroyProc proc);
    /* The default handling of a dialog notification: a close request ends
     * the modal run with vlDMCancelItem; any other does nothing. */
    VLErr (*DefaultNotify)(VLDMDialogRef dialog, VLDMNotifierRef notifier);
    /* The default handling of a dialog event: a key stroke is consumed
     * (*handled = 1) without effect; other events are left unhandled. */
    VLErr (*DefaultTrack)(VLDMDialogRef dialog, VLDMTrackerRef tracker, int32_t* handled);
    /* Which events reach the dialog's track callback (vlDMMask... bits). */
    VLErr (*SetActionMask)(VLDMDialogRef dialog, int32_t mask);
    /* Arms a one-shot timer: after at least periodMs milliseconds, once no
     * other callback runs, proc is called once; the timer then ends. */
    VLErr (*CreateTimer)(VLDMDialogRef dialog, int32_t periodMs, VLDMTimerProc proc, VLDMTimerRef* timer);
    /* Cancels a timer that has not fired; cancelling it in its own callback
     * or after it fired does nothing and returns 0. */
    VLErr (*CancelTimer)(VLDMDialogRef dialog, VLDMTimerRef timer);
} VLDMDialogSuite;

/* "CDM Item Suite" 8. */
typedef struct VLDMItemSuite {
    /* Creates an item of that type with that id and bounds in the dialog,
     * visible and enabled; vlParamErr for an unknown type or an id in use. */
    VLErr (*Create)(VLDMDialogRef dialog, const char* typeName, int32_t itemId, const VLHostRect* bounds,
                    VLDMItemRef* item);
    /* Destroys the item; its handle becomes invalid. */
    VLErr (*Destroy)(VLDMItemRef item);
    VLErr (*GetID)(VLDMItemRef item, int32_t* itemId);
    VLErr (*GetDialog)(VLDMItemRef item, VLDMDialogRef* dialog);
    /* The item's own window: a drawer made for it draws in item coordinates. */
    VLErr (*GetWindow)(VLDMItemRef item, VLDMWindowRef* window);
    /* The type name; the text belongs to the dialog manager. */
    VLErr (*GetType)(VLDMItemRef item, const char** typeName);
    VLErr (*Show)(VLDMItemRef item, int32_t visible);
    VLErr (*IsVisible)(VLDMItemRef item, int32_t* visible);
    VLErr (*Enable)(VLDMItemRef item, int32_t enabled);
    VLErr (*IsEnabled)(VLDMItemRef item, int32_t* enabled);
    /* Gives the item the keyboard focus. */
    VLErr (*Activate)(VLDMItemRef item);
    /* (0, 0, height, width). */
    VLErr (*GetLocalRect)(VLDMItemRef item, VLHostRect* rect);
    VLErr (*GetBounds)(VLDMItemRef item, VLHostRect* bounds);
    VLErr (*SetBounds)(VLDMItemRef item, const VLHostRect* bounds);
    /* Moves the item's top-left corner to (left, top), keeping its size. */
    VLErr (*Move)(VLDMItemRef item, int32_t left, int32_t top);
    /* Marks a part (null: all) of the item, in local coordinates, for
     * redrawing: its draw callback runs for it at the next paint or Update. */
    VLErr (*Invalidate)(VLDMItemRef item, const VLHostRect* rect);
    /* Redraws the invalidated part now: the draw callback runs before this
     * returns; the result reaches the screen at once. */
    VLErr (*Update)(VLDMItemRef item);
    /* Cursor shown over the item: a cursor resource number or vlDMCursorArrow. */
    VLErr (*SetCursor)(VLDMItemRef item, int32_t cursor);
    VLErr (*GetCursor)(VLDMItemRef item, int32_t* cursor);
    /* The tool tip text; empty for none. */
    VLErr (*SetToolTip)(VLDMItemRef item, const char* text);
    VLErr (*SetFont)(VLDMItemRef item, int32_t font);
    /* Copies the text (truncated at a character boundary to size - 1 bytes)
     * with its terminator into buffer. */
    VLErr (*GetText)(VLDMItemRef item, char* buffer, int32_t size);
    VLErr (*SetText)(VLDMItemRef item, const char* text);
    VLErr (*SetJustification)(VLDMItemRef item, int32_t justification);
    VLErr (*SetDisplayOption)(VLDMItemRef item, int32_t option);
    /* On/off state of check boxes, radio buttons and picture radio buttons. */
    VLErr (*GetBooleanValue)(VLDMItemRef item, int32_t* value);
    VLErr (*SetBooleanValue)(VLDMItemRef item, int32_t value);
    /* Value of sliders and scroll bars (0 or 1 for the on/off kinds). Setting
     * clamps to the range and notifies nobody. */
    VLErr (*GetIntegerValue)(VLDMItemRef item, int32_t* value);
    VLErr (*SetIntegerValue)(VLDMItemRef item, int32_t value);
    VLErr (*GetMinValue)(VLDMItemRef item, int32_t* value);
    VLErr (*SetMinValue)(VLDMItemRef item, int32_t value);
    VLErr (*GetMaxValue)(VLDMItemRef item, int32_t* value);
    VLErr (*SetMaxValue)(VLDMItemRef item, int32_t value);
    /* Steps of an arrow click and of a page click, rounded, at least 1. */
    VLErr (*SetSmallStep)(VLDMItemRef item, float step);
    VLErr (*SetLargeStep)(VLDMItemRef item, float step);
    /* Picture of a picture button, and the picture it shows while pressed or
     * on (a "PNGI" resource number). */
    VLErr (*SetPicture)(VLDMItemRef item, VLDMIconRef icon);
    VLErr (*SetSelectedPicture)(VLDMItemRef item, int32_t pictureId);
    /* Callbacks of the item; null restores the default. */
    VLErr (*SetDrawProc)(VLDMItemRef item, VLDMItemDrawProc proc);
    VLErr (*SetTrackProc)(VLDMItemRef item, VLDMItemTrackProc proc);
    VLErr (*SetNotifyProc)(VLDMItemRef item, VLDMItemNotifyProc proc);
    /* The default drawing: nothing for user items. */
    VLErr (*DefaultDraw)(VLDMItemRef item, VLDMDrawerRef drawer);
    /* The default handling of an event: *notify = 0 (the controls notify on
     * their own user actions). */
    VLErr (*DefaultTrack)(VLDMItemRef item, VLDMTrackerRef tracker, int32_t* notify);
    /* The default notification: item vlDMOKItem and vlDMCancelItem end the
     * modal run with their id; an automatic radio button turned on turns the
     * others off; otherwise nothing. */
    VLErr (*DefaultNotify)(VLDMItemRef item, VLDMNotifierRef notifier);
    /* Which events reach the item's track callback (vlDMMask... bits). */
    VLErr (*SetActionMask)(VLDMItemRef item, int32_t mask);
    /* Outline style of frame items (vlDMFrame...). */
    VLErr (*SetFrameStyle)(VLDMItemRef item, int32_t style);
} VLDMItemSuite;

/* "CDM Notifier Suite" 2. */
typedef struct VLDMNotifierSuite {
    /* The item notified (for a dialog's bounds change, its frame item). */
    VLErr (*GetItem)(VLDMNotifierRef notifier, VLDMItemRef* item);
    /* *isType = 1 when the notifier is of that type (kVLDM...Notifier). */
    VLErr (*IsType)(VLDMNotifierRef notifier, const char* typeName, int32_t* isType);
} VLDMNotifierSuite;

/* "CDM Tracker Suite" 1. A null tracker stands for the current state of the
 * pointer and the keyboard. */
typedef struct VLDMTrackerSuite {
    /* Pointer position in the coordinates of the item (or dialog) tracked;
     * for the null tracker, in the dialog's client coordinates. */
    VLErr (*GetPoint)(VLDMTrackerRef tracker, VLHostPoint* point);
    /* vlDMAction...; 0 for the null tracker. */
    VLErr (*GetAction)(VLDMTrackerRef tracker, int32_t* action);
    /* All vlDMMod... bits. */
    VLErr (*GetModifiers)(VLDMTrackerRef tracker, int32_t* modifiers);
    /* *set = 1 when every bit of `modifier` is set. */
    VLErr (*TestModifier)(VLDMTrackerRef tracker, int32_t modifier, int32_t* set);
    /* Virtual key of a key stroke (vlDMKey... or a character code), else 0. */
    VLErr (*GetVirtualKey)(VLDMTrackerRef tracker, int32_t* key);
} VLDMTrackerSuite;

/* "CDM Drawer Suite" 3. Coordinates are those of the window drawn on (an
 * item's local coordinates). Drawing is clipped to what is being redrawn. */
typedef struct VLDMDrawerSuite {
    /* A drawer for a window outside a draw callback; release it. What it
     * draws reaches the screen at the release. */
    VLErr (*CreateForWindow)(VLDMWindowRef window, VLDMDrawerRef* drawer);
    VLErr (*Release)(VLDMDrawerRef drawer);
    /* The port for the pixel display. */
    VLErr (*GetPlatformPort)(VLDMDrawerRef drawer, VLDMPlatformPort* port);
    /* Colour of the following frames and fills: an index (vlDMColor...) or
     * 16-bit RGB components. */
    VLErr (*SetColorIndex)(VLDMDrawerRef drawer, int32_t index);
    VLErr (*SetColorRGB)(VLDMDrawerRef drawer, uint16_t red, uint16_t green, uint16_t blue);
    /* One-pixel outline of the closed polygon through the points. */
    VLErr (*FramePolygon)(VLDMDrawerRef drawer, const VLHostPoint* points, int32_t count);
    /* One-pixel outline just inside the rectangle. */
    VLErr (*FrameRect)(VLDMDrawerRef drawer, const VLHostRect* rect);
    VLErr (*FillRect)(VLDMDrawerRef drawer, const VLHostRect* rect);
} VLDMDrawerSuite;

/* "CDM Icon Suite" 2. */
typedef struct VLDMIconSuite {
    /* An icon of "PNGI" picture `pictureId` of the plug-in's resources;
     * vlParamErr when there is none or it is no PNG. Icons belong to the
     * dialog manager and live as long as the program. */
    VLErr (*CreateFromPicture)(VLDMPluginRef plugin, int32_t pictureId, VLDMIconRef* icon);
} VLDMIconSuite;

/* "CDM Entry Suite" 5 and "CDM List Suite" 2 (text entries and lists):
 * acquired with the others, not called by the plug-in. */
typedef struct VLDMEntrySuite VLDMEntrySuite;
typedef struct VLDMListSuite VLDMListSuite;

#ifdef __cplusplus
}
#endif

#endif
