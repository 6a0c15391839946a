// The host side of a plug-in run: the suite registry behind the basic suite,
// the memory, handles, descriptors, host strings and progress line, and the
// document whose layers the channel ports read. The suites are plain C
// function tables without a context argument, so they serve the one
// HostServices that is current (the most recently constructed one still
// alive); there is one per run, on the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>

#include "BufferPool.h"
#include "HandleTable.h"
#include "HostDescriptor.h"
#include "ProgressLine.h"
#include "SuiteRegistry.h"
#include "VLDescriptor.h"
#include "VLSuites.h"

namespace vl::host {

class ChannelPorts;
class HostDocument;

class HostServices {
public:
    // Registers every suite of this folder and becomes current.
    HostServices();
    // Makes the previous HostServices current again.
    ~HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    // The current services; null when none exists.
    static HostServices* Current();

    SuiteRegistry& Registry() { return registry_; }
    BufferPool& Buffers() { return buffers_; }
    HandleTable& Handles() { return handles_; }
    // Where the progress suite shows the plug-in's texts: the program's line
    // on standard error.
    ProgressLine& Progress() { return ProgressLine::StandardError(); }

    // The document the channel ports read, and its description for the
    // parameter block; valid until the next SetDocument. The document must
    // outlive its use.
    void SetDocument(const HostDocument* document);
    const VLDocumentDescription* DocumentDescription() const;
    // The ports of the document; null before SetDocument.
    const ChannelPorts* Ports() const { return ports_.get(); }

    // Descriptors made by the descriptor suite (VLDescriptorRef is a pointer
    // to one of these); null for a reference this host did not make.
    struct Descriptor {
        HostDescriptor value;
    };
    Descriptor* FindDescriptor(VLDescriptorRef reference);
    VLDescriptorRef NewDescriptor(HostDescriptor value = {});
    bool FreeDescriptor(VLDescriptorRef reference);
    std::size_t LiveDescriptors() const { return descriptors_.size(); }

    // Host strings of the ZString suite (each made once and released once;
    // the progress line copies the text it shows).
    VLZString NewString(std::string text);
    const std::string* FindString(VLZString string) const;
    bool ReleaseString(VLZString string);
    std::size_t LiveStrings() const { return strings_.size(); }

private:
    struct HostString;

    SuiteRegistry registry_;
    BufferPool buffers_;
    HandleTable handles_;
    std::unique_ptr<ChannelPorts> ports_;
    std::unordered_set<Descriptor*> descriptors_;
    std::unordered_set<HostString*> strings_;
    HostServices* previous_;
};

// The suite tables of this folder.
const VLBufferSuite& BufferSuite();
const VLDescriptorSuite& DescriptorSuite();
const VLZStringSuite& ZStringSuite();
const VLProgressSuite& ProgressSuite();
const VLTextSuite& TextSuite();

// The null-terminated UTF-16 text as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const uint16_t* text);

}  // namespace vl::host
