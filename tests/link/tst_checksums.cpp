#include "link/Checksums.h"
#include "link/Nolt.h"

#include <QTest>

class TestChecksums : public QObject
{
    Q_OBJECT
private slots:
    void crc_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("crc8");
        QTest::addColumn<int>("crc16");
        QTest::newRow("check string") << QByteArray("123456789") << 0xA1 << 0xBB3D;
        // A checksum of -1 means that crc() does not compare that one for the row.
        QTest::newRow("outgoing header, no data") << QByteArray::fromHex("CE01") << 0x36 << -1;
        QTest::newRow("identify body") << QByteArray::fromHex("05") << 0x3F << -1;
        QTest::newRow("single zero") << QByteArray(1, '\0') << 0x00 << 0x0000;
        QTest::newRow("blank sector byte") << QByteArray(1, '\xFF') << -1 << 0x4040;
    }
    void crc()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, crc8);
        QFETCH(int, crc16);
        if (crc8 >= 0)
            QCOMPARE(int(Crc8(bytes)), crc8);
        if (crc16 >= 0)
            QCOMPARE(int(Crc16(bytes)), crc16);
    }

    // A table-driven CRC-16/ARC gives the same values as the bitwise one over a whole sector.
    void crc16MatchesTableForm()
    {
        uint16_t table[256];
        for (int i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            // Eight shifts for the eight bits of the index, low bit first: index 1 ends as 0xC0C1.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            table[i] = c;
        }
        QByteArray sector(4096, '\0');
        // 37 is odd, so 256 neighbouring bytes take 256 different values.
        for (int i = 0; i < sector.size(); ++i)
            sector[i] = char((i * 37 + 11) & 0xFF);
        uint16_t c = 0;
        for (char b : sector)
            c = uint16_t((c >> 8) ^ table[(c ^ uint8_t(b)) & 0xFF]);
        QCOMPARE(Crc16(sector), c);
    }

    void packets_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("wire");
        // fromHex skips the blank even inside a byte: the wire is CE 01 36 05 3F.
        QTest::newRow("identify") << int(PacketStartOut) << 5 << QByteArray()
                                  << QByteArray::fromHex("CE01360 53F");
        QTest::newRow("ack from controller")
            << int(PacketStartIn) << 49 << QByteArray() << QByteArray::fromHex("CB01C931E0");
        // The length 05 is the command and four payload bytes: address 0xFF0100 low byte first,
        // then 0x40 for 64.
        QTest::newRow("read 64 at FF0100") << int(PacketStartOut) << 8 << QByteArray::fromHex("0001FF40")
                                           << QByteArray::fromHex("CE055708 0001FF4052");
    }
    void packets()
    {
        QFETCH(int, start);
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, wire);
        // Compared as spaced hex, so that a failure prints readable bytes.
        QCOMPARE(BuildPacket(uint8_t(start), uint8_t(command), payload).toHex(' '), wire.toHex(' '));
    }
};

QTEST_APPLESS_MAIN(TestChecksums)
#include "tst_checksums.moc"
