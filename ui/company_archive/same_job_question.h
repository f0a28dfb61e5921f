#pragma once
// The question asked before the window publishes a job that the company
// archive holds under another object: most likely an older job reused as a
// new one, which kept the older job's identity; published, it would become
// that job's next revision and take its place in the archive's list. The
// inspector decides: the same job with its object corrected, or another job
// (saved under another file name it gets an identity of its own).

#include <QMessageBox>
#include <memory>
#include <string>

class QWidget;

namespace korsi {

// The box, not yet shown: "Опубликовать как новую ревизию" (Yes) or
// "Отмена" (No, the default and the Escape key). The server's object is a
// colleague's text: shown as plain text, its control characters as codes.
std::unique_ptr<QMessageBox> sameJobQuestion(const std::string& serverObject, const std::string& jobObject,
                                             QWidget* parent);

// Asks; true when the job is to be published as the next revision of the
// job on the server.
bool askSameJob(const std::string& serverObject, const std::string& jobObject, QWidget* parent);

}  // namespace korsi
