/*
 * Sets up the services of one run and gives out descriptors and strings as opaque references.
 * Construction fills the registry and makes this object and its handle table current; destruction
 * hands both roles back to the previous object. References are plain addresses, and each one
 * coming in is looked up in a set of live objects before it is used, so an unknown one is refused
 * without being read.
 */
#include "HostServices.h"

#include <new>

#include "ChannelPorts.h"
#include "VLChannelPorts.h"

namespace vl::host {

namespace {

HostServices* gCurrent = nullptr;

// The suites the plug-in acquires on every call but calls nothing in: any
// non-null table serves.
struct InertSuite {
    const char* name;
    int32_t version;
};
const InertSuite kInertSuites[] = {
    {kVLPluginsSuiteName, kVLPluginsSuiteVersion},         {kVLSuite4f1c2a61Name, kVLSuite4f1c2a61Version},
    {kVLSuite4f1c2a62Name, kVLSuite4f1c2a62Version},       {kVLSuite8d27e5b4Name, kVLSuite8d27e5b4Version},
    {kVLGetFileListSuiteName, kVLGetFileListSuiteVersion}, {kVLGetPathSuiteName, kVLGetPathSuiteVersion},
    {kVLHandleSuiteName, kVLHandleSuiteVersion},
};
const int kInertTable = 0;

}  // namespace

// Defined ahead of the destructor, because delete needs the complete type to free the text.
struct HostServices::HostString {
    std::string text;
};

// The object current until now is remembered before it is replaced. The registry member has
// already made itself current in its own constructor by the time this body runs.
HostServices::HostServices() : previous_(gCurrent) {
    registry_.Register(kVLBufferSuiteName, kVLBufferSuiteVersion, &BufferSuite());
    registry_.Register(kVLDescriptorSuiteName, kVLDescriptorSuiteVersion, &DescriptorSuite());
    registry_.Register(kVLZStringSuiteName, kVLZStringSuiteVersion, &ZStringSuite());
    registry_.Register(kVLProgressSuiteName, kVLProgressSuiteVersion, &ProgressSuite());
    registry_.Register(kVLTextSuiteName, kVLTextSuiteVersion, &TextSuite());
    registry_.Register(kVLChannelPortsSuiteName, kVLChannelPortsSuiteVersion, &ChannelPortsSuite());
    // The inert suites share one address; its content does not matter, only that acquiring them
    // yields something other than null.
    for (const InertSuite& suite : kInertSuites) registry_.Register(suite.name, suite.version, &kInertTable);
    HandleTable::SetCurrent(&handles_);
    gCurrent = this;
}

// Frees whatever the plug-in left undisposed. Since each object restores the one it replaced,
// nested objects must be destroyed in reverse order of construction.
HostServices::~HostServices() {
    for (Descriptor* descriptor : descriptors_) delete descriptor;
    for (HostString* string : strings_) delete string;
    gCurrent = previous_;
    // The handle table has its own current pointer, which must move together with gCurrent;
    // otherwise the handle routines would go on using a table about to be destroyed.
    HandleTable::SetCurrent(previous_ ? &previous_->handles_ : nullptr);
}

HostServices* HostServices::Current() {
    return gCurrent;
}

void HostServices::SetDocument(const HostDocument* document) {
    // The ports are built anew on each call, even for the same document, and null drops them.
    ports_ = document ? std::make_unique<ChannelPorts>(*document) : nullptr;
}

const VLDocumentDescription* HostServices::DocumentDescription() const {
    return ports_ ? ports_->Description() : nullptr;
}

HostServices::Descriptor* HostServices::FindDescriptor(VLDescriptorRef reference) {
    auto* descriptor = reinterpret_cast<Descriptor*>(reference);
    // Only the address is compared here, so a null or foreign reference is never dereferenced.
    return descriptors_.count(descriptor) ? descriptor : nullptr;
}

VLDescriptorRef HostServices::NewDescriptor(HostDescriptor value) {
    auto* descriptor = new (std::nothrow) Descriptor{std::move(value)};
    if (!descriptor) return nullptr;
    descriptors_.insert(descriptor);
    return reinterpret_cast<VLDescriptorRef>(descriptor);
}

bool HostServices::FreeDescriptor(VLDescriptorRef reference) {
    Descriptor* descriptor = FindDescriptor(reference);
    if (!descriptor) return false;
    descriptors_.erase(descriptor);
    delete descriptor;
    return true;
}

VLZString HostServices::NewString(std::string text) {
    // When the object itself cannot be allocated the caller gets a null reference instead of an
    // exception.
    auto* string = new (std::nothrow) HostString{std::move(text)};
    if (!string) return nullptr;
    strings_.insert(string);
    return reinterpret_cast<VLZString>(string);
}

const std::string* HostServices::FindString(VLZString reference) const {
    auto* string = reinterpret_cast<HostString*>(reference);
    // The pointer leads into the stored string and ends with ReleaseString or with these services.
    return strings_.count(string) ? &string->text : nullptr;
}

bool HostServices::ReleaseString(VLZString reference) {
    auto* string = reinterpret_cast<HostString*>(reference);
    if (!strings_.count(string)) return false;
    strings_.erase(string);
    delete string;
    return true;
}

}  // namespace vl::host
