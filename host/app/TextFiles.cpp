#include "TextFiles.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

namespace vl::host {

void WriteText(const std::string& path, const std::string& text) {
    if (path.empty()) {
        // On a terminal the last line is ended, so the prompt does not land
        // on it; into a pipe or file the text goes byte for byte.
        const bool endLine = isatty(STDOUT_FILENO) && !text.empty() && text.back() != '\n';
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            (endLine && std::fputc('\n', stdout) == EOF) || std::fflush(stdout) != 0)
            throw TextFileError("cannot write the result to standard output");
        return;
    }
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw TextFileError("cannot write result '" + path + "': " + file.errorString().toStdString());
}

std::string ReadText(const std::string& what, const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!QFileInfo::exists(file.fileName()))
        throw TextFileError("cannot read " + what + " '" + path + "': no such file");
    if (!file.open(QIODevice::ReadOnly))
        throw TextFileError("cannot read " + what + " '" + path + "': " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TextFileError("cannot read " + what + " '" + path + "': " + file.errorString().toStdString());
    return bytes.toStdString();
}

}  // namespace vl::host
