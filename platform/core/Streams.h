// Byte streams as the platform has them: the abstract TStream (read, write, seek, size)
// and TMemoryStream, a stream over a growable block of memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"

class EStreamError : public Exception {
public:
    using Exception::Exception;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// Reading or resolving stored objects failed.
class EFilerError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
// A stored or named class or component is not known to the program.
class EClassNotFound : public EFilerError {
public:
    using EFilerError::EFilerError;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Read and Write move at most `count` bytes and return how many they moved.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    // The base class cannot change a size: it raises EStreamError.
    virtual void SetSize(std::int64_t size);
    // Through Seek: the end's position, the current position kept.
    virtual std::int64_t Size();

    // Finishes what the stream owes its owner (a data set's blob stream reports its writes
    // here). Destructors do it too but must swallow errors, so writers call it first.
    virtual void Flush() {}

    std::int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, soBeginning); }

    // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error"
    // when fewer bytes move.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies `count` bytes from the source's position; 0 copies the whole source from
    // its start. Returns the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Writing past the end grows the stream; a gap left by seeking past the end is zeros.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // A position may lie past the end; negative positions are refused (EStreamError).
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Growing fills with zeros; the position is kept unless it lies past the new end.
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(m_data.size()); }

    void Clear();
    // Gives back the memory reserved beyond the size (a stream that is done growing).
    void Trim() { m_data.shrink_to_fit(); }
    // Bytes held, reserve included.
    std::int64_t Capacity() const { return static_cast<std::int64_t>(m_data.capacity()); }
    // Replaces the contents with the whole of `source` (from its start); position 0.
    void LoadFromStream(TStream& source);
    // Writes the whole contents at the target's position.
    void SaveToStream(TStream& target) const;

    const std::uint8_t* Memory() const { return m_data.data(); }
    std::uint8_t* Memory() { return m_data.data(); }

private:
    std::vector<std::uint8_t> m_data;
    std::int64_t m_position = 0;
};
