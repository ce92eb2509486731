-- Database definition of the RERI test stand: orders, measurement rows, the order-key
-- generator with its trigger, and the two procedures the controller calls.
-- Run by scripts/create-db.sh after CREATE DATABASE (dialect 3, default character set WIN1252).
-- Texts without a character set take the database default WIN1252.

SET TERM ^ ;

CREATE TABLE AUFTRAEGE (
    MESSNR                  VARCHAR(20),
    BAUNR                   VARCHAR(20),
    BAUFORM                 VARCHAR(40),
    TYP                     VARCHAR(40),
    AUFTRAGKEY              INTEGER NOT NULL,
    DATENPFAD               VARCHAR(40),
    DATUM                   DATE,
    BEDIENER                VARCHAR(40),
    STRANG                  VARCHAR(20),
    KOMMENTAR               VARCHAR(2000),
    U_AUFDRUCK              NUMERIC(18,4),
    PROZ_AUFDRUCK           NUMERIC(18,4),
    I_RM_MAX                NUMERIC(18,4),
    I_RM_SUM_MAX            NUMERIC(18,4),
    T_C                     NUMERIC(18,4),
    U_S                     NUMERIC(18,4),
    N01                     VARCHAR(20),
    N02                     VARCHAR(20),
    N03                     VARCHAR(20),
    N04                     VARCHAR(20),
    N05                     VARCHAR(20),
    N06                     VARCHAR(20),
    N07                     VARCHAR(20),
    N08                     VARCHAR(20),
    N09                     VARCHAR(20),
    P01                     INTEGER,
    P02                     INTEGER,
    P03                     INTEGER,
    P04                     INTEGER,
    P05                     INTEGER,
    P06                     INTEGER,
    P07                     INTEGER,
    P08                     INTEGER,
    P09                     INTEGER,
    M01                     INTEGER,
    M02                     INTEGER,
    M03                     INTEGER,
    M04                     INTEGER,
    M05                     INTEGER,
    M06                     INTEGER,
    M07                     INTEGER,
    M08                     INTEGER,
    M09                     INTEGER,
    DAUER_1_STD             INTEGER,
    SPEICHERFREQ_1_MIN      INTEGER,
    DAUER_GESAMT_STD        INTEGER,
    SPEICHERFREQ_GESAMT_MIN INTEGER,
    RESTLAUFZEIT            NUMERIC(18,2),
    STATUS                  VARCHAR(40),
    ANZAHLDATENSAETZE       INTEGER,
    KUEHLENBEIENDE          INTEGER,
    GENERATORKONFIG         VARCHAR(40),
    WARTENBISTEMP           INTEGER,
    VORLAUFTEMP             DOUBLE PRECISION,
    NACHLAUFTEMP            DOUBLE PRECISION,
    NACHLAUFMESSEN          SMALLINT,
    CONSTRAINT PK_AUFTRAEGE PRIMARY KEY (AUFTRAGKEY),
    -- two orders never share both numbers (orders whose numbers are empty excepted: the order
    -- dataset finds a row by its key)
    CONSTRAINT UQ_AUFTRAEGE_MESSNR_BAUNR UNIQUE (MESSNR, BAUNR)
)^

-- AUFTRAGKEY is 32-bit here as in AUFTRAEGE, so orders above key 32767 keep their rows.
-- STATUS holds the PLC's four status bytes as they come, without character-set conversion.

CREATE TABLE MESSDATEN (
    AUFTRAGKEY INTEGER NOT NULL,
    ZEITPUNKT  TIMESTAMP,
    SATZNR     INTEGER NOT NULL,
    STATUS     VARCHAR(4) CHARACTER SET OCTETS,
    ZEIT_STD   NUMERIC(18,4),
    T_SOLL     NUMERIC(18,2),
    I_MAX      NUMERIC(18,2),
    I_SUM_MAX  NUMERIC(18,2),
    EREIGNIS   VARCHAR(80),
    T_01       NUMERIC(18,2),
    T_02       NUMERIC(18,2),
    T_03       NUMERIC(18,2),
    T_04       NUMERIC(18,2),
    T_05       NUMERIC(18,2),
    T_06       NUMERIC(18,2),
    T_07       NUMERIC(18,2),
    T_08       NUMERIC(18,2),
    T_09       NUMERIC(18,2),
    I_DRM_SUM  NUMERIC(18,2),
    I_RRM_SUM  NUMERIC(18,2),
    U_DRM      NUMERIC(18,2),
    U_RRM      NUMERIC(18,2),
    I_DRM_01   NUMERIC(18,2),
    I_DRM_02   NUMERIC(18,2),
    I_DRM_03   NUMERIC(18,2),
    I_DRM_04   NUMERIC(18,2),
    I_DRM_05   NUMERIC(18,2),
    I_DRM_06   NUMERIC(18,2),
    I_DRM_07   NUMERIC(18,2),
    I_DRM_08   NUMERIC(18,2),
    I_DRM_09   NUMERIC(18,2),
    I_RRM_01   NUMERIC(18,2),
    I_RRM_02   NUMERIC(18,2),
    I_RRM_03   NUMERIC(18,2),
    I_RRM_04   NUMERIC(18,2),
    I_RRM_05   NUMERIC(18,2),
    I_RRM_06   NUMERIC(18,2),
    I_RRM_07   NUMERIC(18,2),
    I_RRM_08   NUMERIC(18,2),
    I_RRM_09   NUMERIC(18,2),
    -- also serves reading one order's rows in SATZNR order
    CONSTRAINT UQ_MESSDATEN_KEY_SATZNR UNIQUE (AUFTRAGKEY, SATZNR)
)^

CREATE GENERATOR GEN_AUFTRAEGE_ID^

-- The database alone assigns order keys: a key sent with the insert is replaced.
CREATE TRIGGER AUFTRAEGE_BI FOR AUFTRAEGE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    NEW.AUFTRAGKEY = GEN_ID(GEN_AUFTRAEGE_ID, 1);
END^

CREATE EXCEPTION E_MESSDATEN_NICHT_GESPEICHERT 'Messdatensatz wurde nicht gespeichert'^
CREATE EXCEPTION E_AUFTRAG_NICHT_GEFUNDEN 'Auftrag nicht gefunden'^

-- Stores one measurement record; fails whenever the row is not stored.
CREATE PROCEDURE INS_MESSDATENSATZ (
    AUFTRAGKEY INTEGER,
    SATZNR     INTEGER,
    STATUS     VARCHAR(4) CHARACTER SET OCTETS,
    ZEITPUNKT  TIMESTAMP,
    ZEIT_STD   NUMERIC(18,4),
    T_SOLL     NUMERIC(18,2),
    I_MAX      NUMERIC(18,2),
    I_SUM_MAX  NUMERIC(18,2),
    EREIGNIS   VARCHAR(80),
    T_01       NUMERIC(18,2),
    T_02       NUMERIC(18,2),
    T_03       NUMERIC(18,2),
    T_04       NUMERIC(18,2),
    T_05       NUMERIC(18,2),
    T_06       NUMERIC(18,2),
    T_07       NUMERIC(18,2),
    T_08       NUMERIC(18,2),
    T_09       NUMERIC(18,2),
    I_RRM_01   NUMERIC(18,2),
    I_RRM_02   NUMERIC(18,2),
    I_RRM_03   NUMERIC(18,2),
    I_RRM_04   NUMERIC(18,2),
    I_RRM_05   NUMERIC(18,2),
    I_RRM_06   NUMERIC(18,2),
    I_RRM_07   NUMERIC(18,2),
    I_RRM_08   NUMERIC(18,2),
    I_RRM_09   NUMERIC(18,2),
    I_DRM_01   NUMERIC(18,2),
    I_DRM_02   NUMERIC(18,2),
    I_DRM_03   NUMERIC(18,2),
    I_DRM_04   NUMERIC(18,2),
    I_DRM_05   NUMERIC(18,2),
    I_DRM_06   NUMERIC(18,2),
    I_DRM_07   NUMERIC(18,2),
    I_DRM_08   NUMERIC(18,2),
    I_DRM_09   NUMERIC(18,2),
    I_DRM_SUM  NUMERIC(18,2),
    I_RRM_SUM  NUMERIC(18,2),
    U_DRM      NUMERIC(18,2),
    U_RRM      NUMERIC(18,2))
AS
BEGIN

    INSERT INTO MESSDATEN (
        AUFTRAGKEY,
        ZEITPUNKT,
        SATZNR,
        STATUS,
        ZEIT_STD,
        T_SOLL,
        I_MAX,
        I_SUM_MAX,
        EREIGNIS,
        T_01,
        T_02,
        T_03,
        T_04,
        T_05,
        T_06,
        T_07,
        T_08,
        T_09,
        I_DRM_SUM,
        I_RRM_SUM,
        U_DRM,
        U_RRM,
        I_DRM_01,
        I_DRM_02,
        I_DRM_03,
        I_DRM_04,
        I_DRM_05,
        I_DRM_06,
        I_DRM_07,
        I_DRM_08,
        I_DRM_09,
        I_RRM_01,
        I_RRM_02,
        I_RRM_03,
        I_RRM_04,
        I_RRM_05,
        I_RRM_06,
        I_RRM_07,
        I_RRM_08,
        I_RRM_09)
    VALUES (
        :AUFTRAGKEY,
        :ZEITPUNKT,
        :SATZNR,
        :STATUS,
        :ZEIT_STD,
        :T_SOLL,
        :I_MAX,
        :I_SUM_MAX,
        :EREIGNIS,
        :T_01,
        :T_02,
        :T_03,
        :T_04,
        :T_05,
        :T_06,
        :T_07,
        :T_08,
        :T_09,
        :I_DRM_SUM,
        :I_RRM_SUM,
        :U_DRM,
        :U_RRM,
        :I_DRM_01,
        :I_DRM_02,
        :I_DRM_03,
        :I_DRM_04,
        :I_DRM_05,
        :I_DRM_06,
        :I_DRM_07,
        :I_DRM_08,
        :I_DRM_09,
        :I_RRM_01,
        :I_RRM_02,
        :I_RRM_03,
        :I_RRM_04,
        :I_RRM_05,
        :I_RRM_06,
        :I_RRM_07,
        :I_RRM_08,
        :I_RRM_09);

    IF (ROW_COUNT <> 1) THEN
        EXCEPTION E_MESSDATEN_NICHT_GESPEICHERT;
END^


-- Writes an order's progress; fails when no order has the key.
CREATE PROCEDURE UPD_AUFTRAG (
    AUFTRAGKEY        INTEGER,
    BEDIENER          VARCHAR(40),
    STRANG            VARCHAR(20),
    DATUM             DATE,
    ANZAHLDATENSAETZE INTEGER,
    RESTLAUFZEIT      NUMERIC(18,2),
    STATUS            VARCHAR(40))
AS
BEGIN
    UPDATE AUFTRAEGE SET
        BEDIENER = :BEDIENER,
        STRANG = :STRANG,
        DATUM = :DATUM,
        ANZAHLDATENSAETZE = :ANZAHLDATENSAETZE,
        RESTLAUFZEIT = :RESTLAUFZEIT,
        STATUS = :STATUS
    WHERE AUFTRAGKEY = :AUFTRAGKEY;
    IF (ROW_COUNT = 0) THEN
        EXCEPTION E_AUFTRAG_NICHT_GEFUNDEN 'Auftrag ' || :AUFTRAGKEY || ' nicht gefunden';
END^

SET TERM ; ^

COMMIT;
