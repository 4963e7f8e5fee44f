#include "core/transcripts/segmenthistory.h"

#include <algorithm>

void SegmentHistory::record(const SegmentEdit& edit) {
    m_redo.clear();
    if (m_groupDepth > 0 && m_groupHasStep) {
        m_undo.last().append(edit);
        return;
    }
    m_undo.append({edit});
    m_groupHasStep = m_groupDepth > 0;
    if (m_undo.size() > kMaxSteps)
        m_undo.removeFirst();
}

void SegmentHistory::beginGroup() {
    if (m_groupDepth++ == 0)
        m_groupHasStep = false;
}

void SegmentHistory::endGroup() {
    if (m_groupDepth > 0)
        --m_groupDepth;
}

QList<SegmentEdit> SegmentHistory::takeUndo() {
    if (m_undo.isEmpty())
        return {};
    QList<SegmentEdit> step = m_undo.takeLast();
    m_redo.append(step);
    std::reverse(step.begin(), step.end());
    return step;
}

QList<SegmentEdit> SegmentHistory::takeRedo() {
    if (m_redo.isEmpty())
        return {};
    QList<SegmentEdit> step = m_redo.takeLast();
    m_undo.append(step);
    return step;
}

void SegmentHistory::clear() {
    m_undo.clear();
    m_redo.clear();
    m_groupHasStep = false;
}
