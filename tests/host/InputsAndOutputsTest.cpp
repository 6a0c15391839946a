// Outputs told from inputs by the file they name, however it is spelled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/InputsAndOutputs.h"

namespace vl::host {
namespace {

TEST(InputsAndOutputs, AnOutputThatIsAnInputIsRefusedHoweverItIsNamed) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const std::string photo = dir.filePath("1.jpg").toStdString();
    const std::string other = dir.filePath("2.jpg").toStdString();
    // Both files must really exist: the links need a target, and the "another existing file" case
    // has to differ by identity, not by absence.
    for (const std::string& path : {photo, other}) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    // The folder is needed for sub/../1.jpg to resolve at all.
    ASSERT_TRUE(dir.mkdir("sub"));
    const std::string hardLink = dir.filePath("hard.jpg").toStdString();
    const std::string symbolicLink = dir.filePath("soft.jpg").toStdString();
    // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
    // would miss it; only the identity of the file gives it away.
    ASSERT_EQ(::link(photo.c_str(), hardLink.c_str()), 0);
    ASSERT_EQ(::symlink(photo.c_str(), symbolicLink.c_str()), 0);

    static const struct {
        const char* name;
        std::string output;
        bool refused;
    } kCases[] = {
        {"the same spelling", photo, true},
        {"another spelling", dir.filePath("sub/../1.jpg").toStdString(), true},
        {"a hard link", hardLink, true},
        {"a symbolic link", symbolicLink, true},
        {"another existing file", other, false},
        {"a file that does not exist yet", dir.filePath("new.png").toStdString(), false},
        {"no output", "", false},
    };
    // The piece list has no path here, and it must not match the empty output of the last case.
    const std::vector<NamedFile> inputs = {{"photo", photo}, {"piece list", ""}};
    for (const auto& c : kCases) {
        // The refusal carries the message itself, quoting the output as it was spelled and the
        // input by its own path: soft.jpg is reported as being the photo 1.jpg.
        const auto refusal = OutputThatIsAnInput({{"panorama", c.output}}, inputs);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.name;
        if (refusal) {
            EXPECT_EQ(*refusal, "cannot write panorama '" + c.output + "': it is the photo '" + photo + "'")
                << c.name;
        }
    }
}

}  // namespace
}  // namespace vl::host
