/*
 * Keeps only the page being collected in memory and writes each finished page to a temporary spool
 * as one record. Objects enter through Add, EndPage moves them out, and Rewind closes the last
 * page and turns from writing to reading, after which NextPage returns the records one by one.
 * EndPage and NextPage share the record's layout, so a field added to one must be added to the
 * other at the same place.
 */
#include "report_ui/qvOLEExl_Objects.h"

#include <algorithm>

#include "platform/core/Streams.h"

void TqvSheetObjects::Clear() {
    m_spool.reset();
    m_page.clear();
    m_count = 0;
}

void TqvSheetObjects::Add(TqvSheetObject object) {
    m_page.push_back(std::move(object));
    // Counted here and not in EndPage, so the total includes the page still in memory.
    ++m_count;
}

void TqvSheetObjects::EndPage(int pageEnd) {
    // A page without objects leaves no record, so its end is not kept either.
    if (m_page.empty()) {
        return;
    }
    if (!m_spool) {
        m_spool = std::make_unique<TSpoolFile>();
    }
    TSpoolFile& spool = *m_spool;
    // The count comes first: it tells NextPage how many objects to read before the next record.
    spool.WriteInt(static_cast<std::int32_t>(m_page.size()));
    spool.WriteInt(pageEnd);
    for (const TqvSheetObject& object : m_page) {
        const std::int32_t numbers[] = {object.Left,
                                        object.Top,
                                        object.Width,
                                        object.Height,
                                        object.Picture ? 1 : 0,
                                        static_cast<std::int32_t>(object.TextLength),
                                        object.FontSize,
                                        object.FontStyle,
                                        static_cast<std::int32_t>(object.FontColor),
                                        object.Alignment,
                                        object.FrameTyp,
                                        static_cast<std::int32_t>(object.FillColor)};
        spool.Write(numbers, sizeof numbers);
        spool.WriteText(object.Text);
        spool.WriteText(object.FontName);
    }
    m_page.clear();
}

void TqvSheetObjects::Rewind(int pageEnd) {
    // The last page must reach the spool before reading starts; if nothing was ever added there is
    // no spool, and NextPage returns false at once.
    EndPage(pageEnd);
    if (m_spool) {
        m_spool->Rewind();
    }
}

bool TqvSheetObjects::NextPage(std::vector<TqvSheetObject>& objects, int& pageEnd) {
    std::int32_t count = 0;
    if (!m_spool || !m_spool->Read(&count, sizeof count)) {
        return false;
    }
    pageEnd = m_spool->ReadInt();
    // The caller's vector may still hold the previous page's objects, so every field is assigned
    // below.
    objects.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (TqvSheetObject& object : objects) {
        std::int32_t numbers[12];
        // Running out of data before a count is the normal end; here it means a broken record, so
        // it raises.
        if (!m_spool->Read(numbers, sizeof numbers)) {
            throw EReadError("The temporary file ends in the middle of a record");
        }
        object.Left = numbers[0];
        object.Top = numbers[1];
        object.Width = numbers[2];
        object.Height = numbers[3];
        object.Picture = numbers[4] != 0;
        object.TextLength = static_cast<std::size_t>(numbers[5]);
        object.FontSize = numbers[6];
        object.FontStyle = static_cast<std::uint8_t>(numbers[7]);
        object.FontColor = static_cast<TColor>(numbers[8]);
        object.Alignment = numbers[9];
        object.FrameTyp = numbers[10];
        object.FillColor = static_cast<TColor>(numbers[11]);
        m_spool->ReadText(object.Text);
        m_spool->ReadText(object.FontName);
    }
    return true;
}
