#pragma once

#include <QTreeWidget>

struct DownloadableModel;

// The downloadable models as a list: name, download size, languages, speed and accuracy.
// Each row keeps its model's file name in its first column's user data.
class ModelList final : public QTreeWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelList)
public:
    // extraColumn names a last column the owner fills (empty: none).
    ModelList(bool withExtras, const QString& extraColumn, QWidget* parent = nullptr);

    // The model of a row, or null.
    static const DownloadableModel* modelOf(const QTreeWidgetItem* item);
    const DownloadableModel* currentModel() const { return modelOf(currentItem()); }
    QTreeWidgetItem* itemFor(const QString& fileName) const;
};
