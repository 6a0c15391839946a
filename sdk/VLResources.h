/* The plug-in's resources: data compiled into the library and reached by the
 * host through one exported data symbol, a table of (type, number, data,
 * size) entries. This header gives the table, the lookup, and the formats of
 * the resource types. Plain C; both sides include it.
 *
 * The host finds the table with dlsym(library, kVLResourceTableSymbol); the
 * table and everything it points to stay valid while the library is loaded. */
#ifndef VISTALOOM_SDK_VLRESOURCES_H
#define VISTALOOM_SDK_VLRESOURCES_H

#include <stddef.h>
#include <stdint.h>

#include "VLTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The table ---------------------------------------------------------- */

#define kVLResourceTableSymbol "vistaloom_resources"

/* Resource types. */
#define kVLResourcePropertyList VL_FOURCC('V', 'L', 'p', 'r')   /* format below */
#define kVLResourceTerminology VL_FOURCC('V', 'L', 't', 'm')    /* format below */
#define kVLResourceDialogTemplate VL_FOURCC('V', 'L', 'D', 'T') /* a VLDialogTemplate */
#define kVLResourcePicture VL_FOURCC('P', 'N', 'G', 'I')        /* the bytes of a PNG file */
/* int16 hot spot x, int16 hot spot y (little-endian, pixels from the
 * picture's top-left corner), then the bytes of a PNG file. */
#define kVLResourceCursor VL_FOURCC('C', 'U', 'R', 'S')
/* Not a resource: data points to a further table (terminated the same way)
 * whose entries count as entries of this one, at this place. Number and
 * size are 0. It lets each part of the plug-in keep its own table. */
#define kVLResourceSubtable VL_FOURCC('V', 'L', 'r', 't')

/* Resource numbers the host relies on. */
enum {
    vlPropertyListResourceNumber = 16500, /* property list and terminology */
    vlLayoutDialogTemplateNumber = 102
};

/* One entry. The table is an array of entries ended by an entry whose type
 * is 0. A (type, number) pair appears at most once. */
typedef struct VLResource {
    uint32_t type;
    int32_t number;
    const void* data;
    uint32_t size; /* bytes at data (for a VLDialogTemplate: its sizeof) */
} VLResource;

/* The resource (type, number) of table, searching subtables in place; null
 * when there is none. */
static inline const VLResource* VLFindResource(const VLResource* table, uint32_t type, int32_t number) {
    for (; table && table->type != 0; ++table) {
        if (table->type == kVLResourceSubtable) {
            const VLResource* found = VLFindResource((const VLResource*)table->data, type, number);
            if (found) return found;
        } else if (table->type == type && table->number == number) {
            return table;
        }
    }
    return NULL;
}

/* ---- Property list (kVLResourcePropertyList) ----------------------------
 * All integers little-endian.
 *   int32  format version (vlPropertyListFormatVersion)
 *   int32  number of properties
 *   then each property:
 *     uint32 vendor code (kVLVendorHost for every property of this plug-in)
 *     uint32 key (below)
 *     uint32 length of the value in bytes
 *     the value, then zero bytes up to the next multiple of 4
 * Texts are UTF-8 without a terminator (the length delimits them).
 *
 *   kVLPropertyKind      uint32 kind (kVLKindFilterModule)
 *   kVLPropertyName      text, the name shown by the host
 *   kVLPropertyCategory  text; "**Hidden**" keeps the plug-in out of the menus
 *   kVLPropertyVersion   uint16 major, uint16 minor
 *   kVLPropertyEntry64   text, the exported name of the x86-64 entry point
 *   kVLPropertyEnable    text, the enable condition ("true": always)
 *   kVLPropertyMaxSize   int32 width, int32 height: the largest document
 *   kVLPropertyFilterCases  one 4-byte case per image mode case (the plug-in
 *                        gives seven): uint8 input handling, uint8 output
 *                        handling, uint8 flags 1, uint8 flags 2
 *   kVLPropertyTerminology  int32 version, uint32 event class, uint32 event
 *                        id, int32 terminology resource number, then the
 *                        scope text (the rest of the value) */
enum { vlPropertyListFormatVersion = 0 };
#define kVLVendorHost VL_FOURCC('M', 'r', 'v', 'x')
#define kVLKindFilterModule VL_FOURCC('F', 'l', 't', 'r')
#define kVLPropertyKind VL_FOURCC('k', 'i', 'n', 'd')
#define kVLPropertyName VL_FOURCC('n', 'a', 'm', 'e')
#define kVLPropertyCategory VL_FOURCC('c', 'a', 't', 'g')
#define kVLPropertyVersion VL_FOURCC('v', 'e', 'r', 's')
#define kVLPropertyEntry64 VL_FOURCC('8', '6', '6', '4')
#define kVLPropertyEnable VL_FOURCC('e', 'n', 'b', 'l')
#define kVLPropertyMaxSize VL_FOURCC('m', 's', '3', '2')
#define kVLPropertyFilterCases VL_FOURCC('f', 'i', 'c', 'i')
#define kVLPropertyTerminology VL_FOURCC('h', 's', 't', 'm')

/* ---- Scripting terminology (kVLResourceTerminology) ---------------------
 * All integers little-endian; a "string" is uint16 byte length followed by
 * that many bytes of UTF-8 (no terminator, no padding).
 *   uint16 major version (1), uint16 minor version (0),
 *   uint16 language, uint16 script, uint16 number of suites; each suite:
 *     string name, string description, uint32 id, uint16 level,
 *     uint16 version, uint16 number of events; each event:
 *       string name, string description, uint32 event class, uint32 id,
 *       uint32 reply type, string reply description, uint16 reply flags,
 *       uint32 direct parameter type, string its description, uint16 its flags,
 *       uint16 number of further parameters; each:
 *         string name, uint32 key, uint32 type, string description, uint16 flags
 *     uint16 number of classes, uint16 number of comparison operators,
 *     uint16 number of enumerations: all 0 in this format version. */
enum { vlTerminologyMajorVersion = 1, vlTerminologyMinorVersion = 0 };

/* ---- Dialog template (kVLResourceDialogTemplate) ------------------------
 * The resource's data is a VLDialogTemplate (size = sizeof); its texts and
 * items are in the library too. Rectangles are in template units: the
 * dialog manager turns x and widths into pixels as units * (average
 * character width of the template font) / 4, y and heights as units *
 * (font height) / 8. Item types are the kVLDM...Type names of
 * VLDialogSuites.h. */
enum { vlDialogTemplateVersion = 1 };

/* Flags of a template item. */
enum {
    vlTemplateItemDisabled = 0x1,        /* created disabled */
    vlTemplateItemHidden = 0x2,          /* created hidden */
    vlTemplateItemBorder = 0x4,          /* static text: drawn with a border */
    vlTemplateItemCenterVertically = 0x8 /* static text: text vertically centred */
};

typedef struct VLDialogTemplateItem {
    int32_t id;
    const char* typeName;        /* kVLDM...Type */
    int32_t x, y, width, height; /* template units, from the dialog's top-left corner */
    const char* caption;         /* UTF-8, may be a "$$$/" key; null or empty for none */
    uint32_t flags;              /* vlTemplateItem... bits; visible and enabled when 0 */
} VLDialogTemplateItem;

typedef struct VLDialogTemplate {
    int32_t version;       /* vlDialogTemplateVersion */
    const char* title;     /* UTF-8 window title, may be a "$$$/" key */
    int32_t width, height; /* client area, template units */
    const char* fontName;  /* e.g. "Tahoma"; the system sans-serif font when missing */
    int32_t fontPoints;    /* e.g. 8 */
    int32_t itemCount;
    const VLDialogTemplateItem* items; /* in creation (and tab) order */
} VLDialogTemplate;

#ifdef __cplusplus
}
#endif

#endif
