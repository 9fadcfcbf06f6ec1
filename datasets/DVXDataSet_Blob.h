// TDVXDSBlobStream: the stream TDVXCustomDataSet::CreateBlobStream hands out over a blob
// field. It wraps the TDVXBlobStream that the row keeps for the field (read, seek and size
// go to it) and reports writes to the data set: Write needs edit or insert state (client
// error 43 "Not editing."), marks the field and the record modified and sends the field's
// change event; Flush (or the destructor, which swallows errors) sends it once more after
// a write. A stream opened in bmWrite mode starts empty, and that counts as a write.
//
// Ownership: the row's stream belongs to the data set (until its cursor closes); a stream
// of the old version, or of a data set without a row, belongs to the wrapper. The wrapper
// refers to its field without owning it and must not outlive it.
#pragma once

#include <memory>

#include "dbclient/DVXMiscellaneous.h"
#include "platform/core/Streams.h"
#include "platform/data/DataSetTypes.h"

class TField;

class TDVXDSBlobStream : public TStream {
public:
    // Positions `inner` at 0, which loads the blob; bmWrite then empties it.
    TDVXDSBlobStream(TField* field, TBlobStreamMode mode, TDVXBlobStream* inner,
                     std::unique_ptr<TDVXBlobStream> owned = nullptr);
    TDVXDSBlobStream(const TDVXDSBlobStream&) = delete;
    TDVXDSBlobStream& operator=(const TDVXDSBlobStream&) = delete;
    ~TDVXDSBlobStream() override;

    void SetSize(std::int64_t size) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override;
    void Flush() override;

    TDVXBlobStream& Inner() const { return *m_inner; }
    TField* Field() const { return m_field; }

private:
    // Field and record modified; the field change is reported by the caller.
    void MarkWritten();
    void SendFieldChange();

    bool m_written = false;
    TField* m_field;
    TDVXBlobStream* m_inner;
    std::unique_ptr<TDVXBlobStream> m_owned;
};
