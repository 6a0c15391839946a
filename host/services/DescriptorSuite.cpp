// The descriptor suite: keyed values of the current HostServices.
#include <cstring>
#include <new>

#include "HostServices.h"

namespace vl::host {

namespace {

// Null means either no current HostServices or an unknown reference; the routines below answer
// both with vlParamErr. The pointer leads into the descriptor that HostServices holds, so it is
// used only within the same call.
HostDescriptor* Find(VLDescriptorRef reference) {
    HostServices* services = HostServices::Current();
    HostServices::Descriptor* descriptor = services ? services->FindDescriptor(reference) : nullptr;
    return descriptor ? &descriptor->value : nullptr;
}

VLErr Make(VLDescriptorRef* descriptor) {
    if (!descriptor) return vlParamErr;
    // The output is written in either case and is null on failure. Having no current HostServices
    // is reported like a failed creation, as vlMemFullErr.
    HostServices* services = HostServices::Current();
    *descriptor = services ? services->NewDescriptor() : nullptr;
    return *descriptor ? vlNoErr : vlMemFullErr;
}

VLErr Free(VLDescriptorRef descriptor) {
    // Freeing null succeeds and does nothing, even without a current HostServices.
    if (!descriptor) return vlNoErr;
    HostServices* services = HostServices::Current();
    return services && services->FreeDescriptor(descriptor) ? vlNoErr : vlParamErr;
}

VLErr HasKey(VLDescriptorRef descriptor, VLDescriptorKey key, int32_t* hasKey) {
    const HostDescriptor* values = Find(descriptor);
    if (!values || !hasKey) return vlParamErr;
    *hasKey = values->HasKey(key) ? 1 : 0;
    return vlNoErr;
}

VLErr GetStringLength(VLDescriptorRef descriptor, VLDescriptorKey key, int32_t* length) {
    const HostDescriptor* values = Find(descriptor);
    if (!values || !length) return vlParamErr;
    const std::string* text = values->String(key);
    // The length leaves out the terminating zero, so a buffer for GetString needs one byte more.
    // The size is tested first because it must fit 32 bits.
    if (!text || text->size() > std::size_t(INT32_MAX)) return vlParamErr;
    *length = int32_t(text->size());
    return vlNoErr;
}

VLErr GetString(VLDescriptorRef descriptor, VLDescriptorKey key, char* buffer, int32_t maximum) {
    const HostDescriptor* values = Find(descriptor);
    if (!values || !buffer || maximum < 0) return vlParamErr;
    const std::string* text = values->String(key);
    // The maximum includes the terminating zero: "abc" needs 4. With 3 the text is not truncated;
    // the caller gets an empty string and vlParamErr, as for a missing string. With 0 not even the
    // terminator may be written.
    if (!text || text->size() + 1 > std::size_t(maximum)) {
        if (maximum > 0) buffer[0] = '\0';
        return vlParamErr;
    }
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    return vlNoErr;
}

VLErr PutInteger(VLDescriptorRef descriptor, VLDescriptorKey key, int32_t value) {
    HostDescriptor* values = Find(descriptor);
    if (!values) return vlParamErr;
    values->PutInteger(key, value);
    return vlNoErr;
}

VLErr PutString(VLDescriptorRef descriptor, VLDescriptorKey key, const char* text) {
    HostDescriptor* values = Find(descriptor);
    if (!values || !text) return vlParamErr;
    try {
        values->PutString(key, text);
    } catch (const std::bad_alloc&) {
        return vlMemFullErr;
    }
    return vlNoErr;
}

VLErr ToHandle(VLDescriptorRef descriptor, VLHandle* handle) {
    // Finding the descriptor proves that there is a current HostServices, which is why Current()
    // is used below without a null test.
    const HostDescriptor* values = Find(descriptor);
    if (!values || !handle) return vlParamErr;
    *handle = HostServices::Current()->Handles().NewWith(values->Flatten());
    return *handle ? vlNoErr : vlMemFullErr;
}

VLErr FromHandle(VLHandle handle, VLDescriptorRef* descriptor) {
    HostServices* services = HostServices::Current();
    if (!services || !handle || !descriptor) return vlParamErr;
    *descriptor = nullptr;
    // The output has been cleared by now, so each later failure leaves it null. The handle is only
    // read here and stays with the caller.
    const std::byte* bytes = services->Handles().Data(handle);
    if (!bytes) return vlParamErr;
    // The view takes its length from the handle's size, so zero bytes inside the flattened data do
    // not end it early. Data that does not unflatten is a parameter error, not a memory error.
    auto values = HostDescriptor::Unflatten(
        std::string_view(reinterpret_cast<const char*>(bytes), services->Handles().Size(handle)));
    if (!values) return vlParamErr;
    *descriptor = services->NewDescriptor(std::move(*values));
    return *descriptor ? vlNoErr : vlMemFullErr;
}

// Filled by position, so the order must match the fields of VLDescriptorSuite.
const VLDescriptorSuite kDescriptorSuite = {Make,       Free,      HasKey,   GetStringLength, GetString,
                                            PutInteger, PutString, ToHandle, FromHandle};

}  // namespace

const VLDescriptorSuite& DescriptorSuite() {
    return kDescriptorSuite;
}

}  // namespace vl::host
