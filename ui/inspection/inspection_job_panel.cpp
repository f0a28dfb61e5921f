/*
 * Holds the inspection job being edited in job_ and shows its areas, each with its verdict, the
 * job's overall verdict and its deviations. Editing areas, taking readings from the table and
 * editing the header all change job_; areas and readings also judge it again, and each of them
 * emits jobChanged. Hooks supply what lives outside the panel: the header's entries, the table's
 * readings, a file chooser and a file reader. jobFile_ and saved_ hold the job's file and the job
 * as it was last saved or opened; unsaved changes are found against them, and they decide whether
 * a save keeps the job's identity.
 */
#include "ui/inspection/inspection_job_panel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <thread>

#include "inspection/sampling.h"
#include "inspection/wording.h"
#include "services/error_box.h"
#include "services/failure_cause.h"
#include "inspection/job_file.h"
#include "inspection/job_header_lines.h"
#include "inspection/job_id.h"
#include "ui/dialogs/file_names.h"
#include "ui/dialogs/file_progress_window.h"
#include "ui/inspection/area_dialog.h"
#include "ui/inspection/deviations_table.h"
#include "ui/inspection/job_header_dialog.h"
#include "ui/inspection/inspection_look.h"
#include "ui/inspection/inspection_printing.h"

namespace korsi {

namespace {

namespace in = korsi::inspection;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

const QString kJobFilter = QStringLiteral("Файлы проверки (*.kjob);;All files(*.*)");

// Whether two names are one file: the same file on the disk (through a link
// or another spelling of its folder), or, where one of them is not there,
// the same absolute name (letters' case aside where the file system ignores it).
bool sameFile(const QString& a, const QString& b) {
  const QFileInfo x(a);
  const QFileInfo y(b);
  if (x.exists() && y.exists()) return x == y;
#ifdef _WIN32
  constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
  return QDir::cleanPath(x.absoluteFilePath()).compare(QDir::cleanPath(y.absoluteFilePath()), kCase) == 0;
}

// The order of AreasTable's columns; ColumnCount sizes both the table and showAreas's cells.
enum Column { Name, Numbers, Surface, RuleColumn, Count, Mean, Smallest, Largest, Result, ColumnCount };

}  // namespace

InspectionJobPanel::InspectionJobPanel(Hooks hooks, QWidget* parent)
    : QWidget(parent),
      AreasTable(new QTableWidget(this)),
      JobVerdictLabel(new QLabel(this)),
      AddAreaButton(new QPushButton(QStringLiteral("Добавить зону…"), this)),
      EditAreaButton(new QPushButton(QStringLiteral("Изменить…"), this)),
      RemoveAreaButton(new QPushButton(QStringLiteral("Удалить"), this)),
      TakeReadingsButton(new QPushButton(QStringLiteral("Взять замеры из таблицы"), this)),
      HeaderButton(new QPushButton(QStringLiteral("Сведения о проверке…"), this)),
      OpenJobButton(new QPushButton(QString::fromUtf8(kOpenJobText), this)),
      SaveJobButton(new QPushButton(QString::fromUtf8(kSaveJobText), this)),
      PreviewReportButton(new QPushButton(QStringLiteral("Протокол проверки…"), this)),
      PrintReportButton(new QPushButton(QStringLiteral("Печать протокола…"), this)),
      PdfReportButton(new QPushButton(QStringLiteral("Протокол в PDF…"), this)),
      Deviations(new DeviationsTable(
          [this] {
            // The deviations table calls this when a deviation is added: it gives the name of the
            // area row that is current, or an empty string when no row is current or the row is
            // past the last area.
            const int row = AreasTable->currentRow();
            return row >= 0 && row < static_cast<int>(job_.areas.size())
                       ? text(job_.areas[static_cast<std::size_t>(row)].name)
                       : QString();
          },
          this)),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("JobPanel"));
  AreasTable->setObjectName(QStringLiteral("AreasTable"));
  JobVerdictLabel->setObjectName(QStringLiteral("JobVerdictLabel"));
  AddAreaButton->setObjectName(QStringLiteral("AddAreaButton"));
  EditAreaButton->setObjectName(QStringLiteral("EditAreaButton"));
  RemoveAreaButton->setObjectName(QStringLiteral("RemoveAreaButton"));
  TakeReadingsButton->setObjectName(QStringLiteral("TakeReadingsButton"));
  HeaderButton->setObjectName(QStringLiteral("HeaderButton"));
  OpenJobButton->setObjectName(QStringLiteral("OpenJobButton"));
  SaveJobButton->setObjectName(QStringLiteral("SaveJobButton"));
  PreviewReportButton->setObjectName(QStringLiteral("PreviewReportButton"));
  PrintReportButton->setObjectName(QStringLiteral("PrintReportButton"));
  PdfReportButton->setObjectName(QStringLiteral("PdfReportButton"));
  // Each press builds the report anew from currentJob, so header entries not yet written into job_
  // are included.
  connect(PreviewReportButton, &QPushButton::clicked, this, [this] { previewJobReport(jobReport(), this); });
  connect(PrintReportButton, &QPushButton::clicked, this, [this] { printJobReport(jobReport(), this); });
  connect(PdfReportButton, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить протокол проверки"),
                                                      QStringLiteral("протокол проверки.pdf"),
                                                      QStringLiteral("Файлы PDF(*.pdf);;All files(*.*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    if (const QString why = saveReportPdf(path); !why.isEmpty()) {
      showErrorBox(QStringLiteral("Не удалось сохранить протокол в файл «%1».\n%2")
                       .arg(QDir::toNativeSeparators(path), why)
                       .toStdString());
    }
  });

  AreasTable->setColumnCount(ColumnCount);
  AreasTable->setHorizontalHeaderLabels({QStringLiteral("Зона"), QStringLiteral("Номера"), QStringLiteral("Площадь"),
                                         QStringLiteral("Правило"), QStringLiteral("Замеров"),
                                         QStringLiteral("Среднее"), QStringLiteral("Наим."), QStringLiteral("Наиб."),
                                         QStringLiteral("Итог")});
  AreasTable->verticalHeader()->hide();
  AreasTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AreasTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  AreasTable->setSelectionMode(QAbstractItemView::SingleSelection);
  // Every column fits its contents except Result, which takes the remaining width.
  for (int c = 0; c < Result; ++c) AreasTable->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  AreasTable->horizontalHeader()->setSectionResizeMode(Result, QHeaderView::Stretch);
  AreasTable->setMinimumHeight(120);
  JobVerdictLabel->setWordWrap(true);
  QFont bold = JobVerdictLabel->font();
  bold.setBold(true);
  JobVerdictLabel->setFont(bold);

  // -1 tells editArea to make a new area.
  connect(AddAreaButton, &QPushButton::clicked, this, [this] { editArea(-1); });
  connect(EditAreaButton, &QPushButton::clicked, this, [this] { editArea(AreasTable->currentRow()); });
  connect(AreasTable, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { editArea(row); });
  connect(RemoveAreaButton, &QPushButton::clicked, this, [this] {
    if (const int row = AreasTable->currentRow(); row >= 0) removeArea(static_cast<std::size_t>(row));
  });
  connect(TakeReadingsButton, &QPushButton::clicked, this, &InspectionJobPanel::takeReadingsFromTable);
  connect(HeaderButton, &QPushButton::clicked, this, &InspectionJobPanel::editHeader);
  // The deviations are copied back whole on every edit, so a later showAreas finds them equal and
  // does not reset the table while it is being edited.
  connect(Deviations, &DeviationsTable::changed, this, [this] {
    job_.deviations = Deviations->deviations();
    emit jobChanged();
  });
  connect(OpenJobButton, &QPushButton::clicked, this, &InspectionJobPanel::askAndOpenJob);
  connect(SaveJobButton, &QPushButton::clicked, this, &InspectionJobPanel::askAndSaveJob);
  connect(AreasTable, &QTableWidget::itemSelectionChanged, this, [this] {
    // Both checks are needed, because the current row can stay set after the selection has been
    // cleared.
    const bool chosen = AreasTable->currentRow() >= 0 && !AreasTable->selectedItems().isEmpty();
    EditAreaButton->setEnabled(chosen);
    RemoveAreaButton->setEnabled(chosen);
  });
  EditAreaButton->setEnabled(false);
  RemoveAreaButton->setEnabled(false);

  auto* areaButtons = new QHBoxLayout;
  for (QPushButton* b : {AddAreaButton, EditAreaButton, RemoveAreaButton, TakeReadingsButton}) areaButtons->addWidget(b);
  areaButtons->addStretch();
  auto* fileButtons = new QHBoxLayout;
  fileButtons->addWidget(HeaderButton);
  fileButtons->addWidget(PreviewReportButton);
  fileButtons->addWidget(PrintReportButton);
  fileButtons->addWidget(PdfReportButton);
  fileButtons->addStretch();
  fileButtons->addWidget(OpenJobButton);
  fileButtons->addWidget(SaveJobButton);
  // Taken from the label's font after it was made bold, so the label ends up bold and 1.2 times
  // larger: 10 pt becomes 12 pt.
  QFont big = JobVerdictLabel->font();
  big.setPointSizeF(big.pointSizeF() * 1.2);
  JobVerdictLabel->setFont(big);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(areaButtons);
  layout->addWidget(AreasTable, 3);
  layout->addWidget(JobVerdictLabel);
  layout->addWidget(Deviations, 2);
  layout->addLayout(fileButtons);
  // The first call shows no areas, so the label asks for an area to be added.
  showAreas();
}

job::InspectionJob InspectionJobPanel::currentJob() const {
  job::InspectionJob j = job_;
  // The header's entries, kept outside the panel, are written into a copy, so reports, saves and
  // comparisons see what the user typed while job_ itself stays as it is.
  if (hooks_.entriesInto) hooks_.entriesInto(j.header);
  return j;
}

job::InspectionJob InspectionJobPanel::jobForPublishing() {
  // Publishing needs an identity: a job that has none gets it here and keeps it in job_, and a
  // first save then keeps it.
  if (job_.id.empty()) job_.id = job::newJobId();
  return currentJob();
}

void InspectionJobPanel::copyReadings() {
  // The job's own copies first; the table fills in the numbers it lacks.
  std::vector<job::JobReading> source = job_.readings;
  std::set<std::int32_t> held;
  // The numbers the job already holds; the table's reading for such a number is never taken.
  for (const job::JobReading& r : source) held.insert(r.num);
  if (hooks_.tableReadings) {
    for (const job::JobReading& r : hooks_.tableReadings()) {
      if (!held.contains(r.num)) source.push_back(r);
    }
  }
  // The table may hold a number twice; the job's copy is then the first.
  std::stable_sort(source.begin(), source.end(), [](const auto& a, const auto& b) { return a.num < b.num; });
  source.erase(std::unique(source.begin(), source.end(), [](const auto& a, const auto& b) { return a.num == b.num; }),
               source.end());
  // Only the readings in readingsForAreas' result are kept.
  job_.readings = job::readingsForAreas(job_.areas, source).readings;
}

QString InspectionJobPanel::addArea(const job::JobArea& area) {
  std::vector<job::JobArea> areas = job_.areas;
  areas.push_back(area);
  // The areas are checked together on a copy; a problem returns its text and job_ stays as it was.
  if (const std::string problem = job::areasProblem(areas); !problem.empty()) return text(problem);
  job_.areas = std::move(areas);
  copyReadings();
  rejudge();
  emit jobChanged();
  return {};
}

QString InspectionJobPanel::replaceArea(std::size_t index, const job::JobArea& area) {
  // An index past the areas changes nothing and returns this text.
  if (index >= job_.areas.size()) return QStringLiteral("Нет такой зоны");
  std::vector<job::JobArea> areas = job_.areas;
  areas[index] = area;
  if (const std::string problem = job::areasProblem(areas); !problem.empty()) return text(problem);
  job_.areas = std::move(areas);
  copyReadings();
  rejudge();
  emit jobChanged();
  return {};
}

void InspectionJobPanel::removeArea(std::size_t index) {
  if (index >= job_.areas.size()) return;
  job_.areas.erase(job_.areas.begin() + static_cast<std::ptrdiff_t>(index));
  // Removing an area needs nothing from the table: the job's own readings go through
  // readingsForAreas again.
  job_.readings = job::readingsForAreas(job_.areas, job_.readings).readings;
  rejudge();
  emit jobChanged();
}

namespace {

// "№ 3, 7, 12" and, past ten numbers, "и ещё 5".
QString numbersList(const std::vector<std::int32_t>& numbers) {
  // For example, twelve numbers show the first ten followed by " и ещё 2".
  QStringList shown;
  for (std::size_t i = 0; i < numbers.size() && i < 10; ++i) shown << QString::number(numbers[i]);
  QString list = QStringLiteral("№ ") + shown.join(QStringLiteral(", "));
  if (numbers.size() > 10) list += QStringLiteral(" и ещё %1").arg(numbers.size() - 10);
  return list;
}

}  // namespace

bool InspectionJobPanel::takeReadingsFromTable() {
  // Without a table hook there is nothing to take, and false is returned.
  if (!hooks_.tableReadings) return false;
  // The table's readings are matched to the areas; a refusal is shown in an error box and the job
  // does not change.
  const job::TakenReadings taken = job::readingsForAreas(job_.areas, hooks_.tableReadings());
  if (!taken.ok()) {
    showErrorBox(taken.error);
    return false;
  }
  const job::ReadingsChange change = job::readingsChange(job_.readings, taken.readings);
  // The question is asked only when the change replaces readings; otherwise the readings are taken
  // at once.
  if (change.replacesAny()) {
    // The copies may be all that is left of an earlier day's readings.
    QStringList lines{QStringLiteral("Заменить замеры зон замерами из таблицы?")};
    if (!change.changed.empty()) {
      lines << QStringLiteral("Изменятся замеры (%1): %2.").arg(change.changed.size()).arg(numbersList(change.changed));
    }
    if (!change.dropped.empty()) {
      lines << QStringLiteral("В таблице нет замеров (%1), они будут удалены из проверки: %2.")
                   .arg(change.dropped.size())
                   .arg(numbersList(change.dropped));
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Взять замеры из таблицы"), lines.join(QLatin1Char('\n')),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Заменить"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Отмена"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    // Anything other than Заменить, Escape included, keeps the job's readings.
    if (box.clickedButton() != box.button(QMessageBox::Yes)) return false;
  }
  // The taken readings replace the job's readings as a whole, so any number the table lacks goes.
  job_.readings = taken.readings;
  rejudge();
  emit jobChanged();
  return true;
}

void InspectionJobPanel::setHeaderTexts(const job::JobHeader& t) {
  // Only the texts are copied into the header; the job is not judged again.
  copyHeaderTexts(t, job_.header);
  emit jobChanged();
}

void InspectionJobPanel::editArea(int row) {
  // A row out of range, such as -1 from the add button, makes a new area named after the count:
  // "Зона 3" when two exist.
  const bool adding = row < 0 || row >= static_cast<int>(job_.areas.size());
  job::JobArea area;
  std::vector<job::JobArea> others = job_.areas;
  if (!adding) {
    area = job_.areas[static_cast<std::size_t>(row)];
    others.erase(others.begin() + row);
  } else {
    area.name = "Зона " + std::to_string(job_.areas.size() + 1);
  }
  // The dialog gets the other areas without the one being edited, and the unit from the current
  // header entries.
  AreaDialog dialog(area, others, currentJob().header.unit, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog's area is checked again by addArea or replaceArea; a problem is shown and the job
  // stays as it was.
  const QString why = adding ? addArea(dialog.area()) : replaceArea(static_cast<std::size_t>(row), dialog.area());
  if (!why.isEmpty()) showErrorBox(why.toStdString());
}

void InspectionJobPanel::editHeader() {
  JobHeaderDialog dialog(job_.header, this);
  if (dialog.exec() == QDialog::Accepted) setHeaderTexts(dialog.header());
}

QString InspectionJobPanel::saveJobTo(const QString& path) {
  // A field that holds no number would be saved as something that does not read back.
  if (const QString problem = hooks_.entriesProblem ? hooks_.entriesProblem() : QString(); !problem.isEmpty()) {
    return QStringLiteral("Не удалось сохранить проверку в файл «%1»: %2").arg(path, problem);
  }
  job::InspectionJob saving = currentJob();
  // For example, a job with identity X saved again to its own file a.kjob keeps X; saved to b.kjob
  // it gets a new identity Y with derivedFrom X, and b.kjob becomes its file.
  if (saving.id.empty()) {
    // The job keeps the identity it gets on its first save, in every later file.
    saving.id = job::newJobId();
  } else if (!jobFile_.isEmpty() && !sameFile(jobFile_, path)) {
    // Another file is another job (last week's job reused for this week's
    // tank), though it began as a copy of this one.
    saving.derivedFrom = saving.id;
    saving.id = job::newJobId();
  }
  std::string error;
  // saveJob reports failure as text; a thrown exception is turned into text of the same kind.
  try {
    error = job::saveJob(pathText(path), saving);
  } catch (const std::exception& thrown) {
    error = "Не удалось сохранить проверку в файл «" + pathText(path) + "»: " + failureCause(thrown);
  }
  // A file not written leaves the job on show as it was, its identity too.
  if (!error.empty()) return text(error);
  // Only after a write succeeds do the identity, the file and the saved state change;
  // hasUnsavedChanges compares against saved_ as it was written.
  job_.id = saving.id;
  job_.derivedFrom = saving.derivedFrom;
  jobFile_ = path;
  saved_ = saving;
  return {};
}

job::OpenedJob InspectionJobPanel::readJobFile(const QString& path) {
  const std::string file = pathText(path);
  // The hook's reader is used when given, otherwise openJob; both get the stop flag.
  const auto read = hooks_.readJobFile ? hooks_.readJobFile : [](const std::string& p, const std::atomic<bool>* stop) {
    return job::openJob(p, stop);
  };
  std::atomic<bool> stop{false};
  job::OpenedJob opened;
  FileProgressWindow progress(QStringLiteral("Открытие проверки"),
                              QStringLiteral("Читается файл проверки «%1»…").arg(QFileInfo(path).fileName()), this);
  // The thread writes only `opened` and reads `file` and `stop`; the window thread waits in exec
  // and looks at `opened` only after join.
  std::thread reader([&] {
    try {
      opened = read(file, &stop);
    } catch (const std::exception& thrown) {
      opened = {};
      opened.error = "Не удалось открыть файл проверки «" + file + "»: " + failureCause(thrown);
    }
    // Dropped unsent if the window has gone (its own call is then not needed).
    QMetaObject::invokeMethod(&progress, [&progress] { progress.finish(); }, Qt::QueuedConnection);
  });
  // exec returns Accepted only through finish, which runs on the window thread once the reader is
  // done.
  const bool finished = progress.exec() == QDialog::Accepted;
  // Cancel, or the program ending under the window: the read ends at once.
  stop = true;
  // join waits for the reader even after Cancel, so the locals it refers to outlive it.
  reader.join();
  // Cancelled as the read ended by itself: the user's answer holds.
  if (!finished && !opened.stopped) {
    opened = {};
    opened.stopped = true;
    opened.error = "Не удалось открыть файл проверки «" + file + "»: чтение прервано";
  }
  return opened;
}

QString InspectionJobPanel::showOpened(const QString& path, job::OpenedJob opened) {
  // A refused file leaves the job on show as it was.
  if (!opened.ok()) return text(opened.error);
  job_ = std::move(opened.job);
  jobFile_ = path;
  // The entries outside the panel are filled before markSaved, so saved_ matches what is shown and
  // the opened job starts out unchanged.
  if (hooks_.entriesFrom) hooks_.entriesFrom(job_.header);
  markSaved();
  rejudge();
  emit jobChanged();
  return {};
}

QString InspectionJobPanel::openJobFrom(const QString& path) { return showOpened(path, readJobFile(path)); }

QString InspectionJobPanel::askFile(bool save, const QString& suggested) {
  if (hooks_.askJobFile) return hooks_.askJobFile(save, suggested);
  // The hook replaces both dialogs; the title is the button's text without its last character.
  return save ? QFileDialog::getSaveFileName(this, QString::fromUtf8(kSaveJobText).chopped(1), suggested, kJobFilter)
              : QFileDialog::getOpenFileName(this, QString::fromUtf8(kOpenJobText).chopped(1), QString(), kJobFilter);
}

bool InspectionJobPanel::askAndSaveJob() {
  // Said before the file is chosen: the field is to be mended first.
  if (const QString problem = hooks_.entriesProblem ? hooks_.entriesProblem() : QString(); !problem.isEmpty()) {
    showErrorBox(QStringLiteral("Проверку нельзя сохранить: %1").arg(problem).toStdString());
    return false;
  }
  // The job's own file while it is the job of that file (its object as it
  // was saved there): saved elsewhere by a dialog's other folder, a
  // correction would become a job of its own. A job for another object is
  // offered a file of that object's name beside it.
  QString suggested;
  // For example, a job opened from tank.kjob with its object unchanged is offered tank.kjob again;
  // once its object is changed to "Резервуар 2", it is offered "Резервуар 2" with the job
  // extension in the same folder.
  if (!jobFile_.isEmpty() && job_.header.object == saved_.header.object) {
    suggested = jobFile_;
  } else {
    QString name = text(job_.header.object).trimmed();
    // A job with no object is offered the name "проверка".
    if (name.isEmpty()) name = QStringLiteral("проверка");
    suggested = name + QString::fromUtf8(job::kJobFileExtension);
    if (!jobFile_.isEmpty()) suggested = QFileInfo(jobFile_).dir().filePath(suggested);
  }
  const QString path = askFile(true, suggested);
  if (path.isEmpty()) return false;
  if (const QString error = saveJobTo(path); !error.isEmpty()) {
    showErrorBox(error.toStdString());
    return false;
  }
  return true;
}

void InspectionJobPanel::askAndOpenJob() {
  // Unsaved changes are offered for saving first; Отмена there leaves the job as it is and no file
  // is asked for.
  if (!mayDropJob()) return;
  const QString path = askFile(false, {});
  if (path.isEmpty()) return;
  job::OpenedJob opened = readJobFile(path);
  // The user's own Cancel needs no message.
  if (opened.stopped) return;
  if (const QString error = showOpened(path, std::move(opened)); !error.isEmpty()) showErrorBox(error.toStdString());
}

namespace {

// Nothing a user would miss: no area, no deviation, no header text, no
// place in the object, no reading.
bool blank(const job::InspectionJob& j) {
  return j.areas.empty() && j.deviations.empty() && j.readings.empty() && !job::anyHeaderText(j.header);
}

}  // namespace

bool InspectionJobPanel::hasUnsavedChanges() const {
  const job::InspectionJob now = currentJob();
  // A job that is blank both now and as saved counts as unchanged, whatever sameJob would say of
  // the two.
  if (blank(now) && blank(saved_)) return false;
  return !job::sameJob(now, saved_);
}

bool InspectionJobPanel::mayDropJob() {
  if (!hasUnsavedChanges()) return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Проверка не сохранена"),
                  QStringLiteral("В проверке есть несохранённые изменения. Сохранить их?"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.button(QMessageBox::Save)->setText(QStringLiteral("Сохранить"));
  box.button(QMessageBox::Discard)->setText(QStringLiteral("Не сохранять"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Отмена"));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  // Saving can still fail or be cancelled, and then the job is not dropped.
  if (box.clickedButton() == box.button(QMessageBox::Save)) return askAndSaveJob();
  // Only Не сохранять drops the job; Отмена, Escape and the frame's close keep it.
  return box.clickedButton() == box.button(QMessageBox::Discard);
}

void InspectionJobPanel::markSaved() { saved_ = currentJob(); }

void InspectionJobPanel::startNewJob() {
  // Only job_, the file and saved_ are reset; the header entries outside the panel are not touched
  // here.
  job_ = {};
  jobFile_.clear();
  saved_ = {};
  rejudge();
  emit jobChanged();
}

report::JobReport InspectionJobPanel::jobReport() const {
  report::JobReport out;
  out.job = currentJob();
  // The report judges the current job afresh instead of using verdict_, and is stamped with the
  // time it was made.
  out.verdict = in::judgeJob(out.job);
  out.madeAt = QDateTime::currentDateTime();
  return out;
}

QString InspectionJobPanel::saveReportPdf(const QString& path) const { return saveJobReportPdf(jobReport(), path); }

void InspectionJobPanel::rejudge() {
  // verdict_ is judged from currentJob, header entries included, and showAreas draws from it.
  verdict_ = in::judgeJob(currentJob());
  showAreas();
}

void InspectionJobPanel::showAreas() {
  // A job opened or started anew brings its own deviations; edits in the
  // table are the job's already.
  if (Deviations->deviations() != job_.deviations) Deviations->setDeviations(job_.deviations);
  // The current row is kept across the rebuild and selected again if it still exists.
  const int keep = AreasTable->currentRow();
  AreasTable->setRowCount(static_cast<int>(job_.areas.size()));
  // The loop stops at the shorter of the areas and the area verdicts.
  for (std::size_t i = 0; i < job_.areas.size() && i < verdict_.areas.size(); ++i) {
    const job::JobArea& area = job_.areas[i];
    const in::AreaVerdict& a = verdict_.areas[i];
    QString cells[ColumnCount];
    cells[Name] = text(area.name);
    cells[Numbers] = text(job::rangesText(area.numbers));
    // An area without a surface shows a dash; a surface kind, when set, is added after a comma.
    cells[Surface] = area.surface ? text(in::surfaceText(*area.surface)) : QStringLiteral("—");
    if (area.kind) cells[Surface] += QStringLiteral(", ") + QString::fromUtf8(in::surfaceKindName(*area.kind));
    cells[RuleColumn] = QString::fromUtf8(in::ruleName(a.entries.rule));
    cells[Count] = QString::number(a.readings.size());
    QColor background(0xee, 0xee, 0xee);
    QString advice;
    // Figures, colour and advice come only from an assessed area; otherwise the result cell gives
    // the refusal and stays grey.
    if (a.assessment.ok()) {
      const in::Verdict& v = a.assessment.verdict;
      const in::Statistics& s = v.statistics;
      const QString unit = QLatin1Char(' ') + QString::fromUtf8(in::unitName(v.unit));
      const in::StatisticsTexts figures = in::statisticsTexts(s, v.unit, in::limitPositions(v));
      cells[Mean] = text(figures.mean) + unit;
      cells[Smallest] = text(figures.minimum) + unit;
      cells[Largest] = text(figures.maximum) + unit;
      // When v.sspc is set, the count gains, in brackets, the size of spotSums worded by plural().
      if (v.sspc) cells[Count] += QStringLiteral(" (%1)").arg(text(in::plural(v.sspc->spotSums.size(), "пятно", "пятна", "пятен")));
      cells[Result] = text(v.summary);
      advice = text(v.advice);
      background = judgementBackground(v.judgement);
    } else {
      cells[Result] = QStringLiteral("Нет вердикта: ") + text(a.assessment.refusal);
    }
    for (int c = 0; c < ColumnCount; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setToolTip(cells[c]);
      if (c == Result) {
        item->setBackground(background);
        // The advice is shown only in the result cell's tool tip, on a line below the result.
        if (!advice.isEmpty()) item->setToolTip(cells[c] + QLatin1Char('\n') + advice);
      }
      AreasTable->setItem(static_cast<int>(i), c, item);
    }
  }
  if (keep >= 0 && keep < AreasTable->rowCount()) AreasTable->selectRow(keep);
  // With no areas, the label asks for one, and the empty style sheet removes the verdict colour.
  if (job_.areas.empty()) {
    JobVerdictLabel->setText(QStringLiteral("Зоны не заданы: добавьте зону по номерам замеров."));
    JobVerdictLabel->setStyleSheet({});
    return;
  }
  JobVerdictLabel->setText(QStringLiteral("Итог проверки: ") + text(verdict_.summary));
  // The label takes the colour of the overall judgement, or the colour of NotApplicable when there
  // is none.
  JobVerdictLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; }")
                                     .arg(verdictColour(verdict_.overall ? *verdict_.overall
                                                                         : in::Judgement::NotApplicable)
                                              .name()));
}

}  // namespace korsi
