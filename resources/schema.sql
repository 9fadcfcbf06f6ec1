/* The LOG database: one row per closed firewall connection. Dialect 3, WIN1251. */
CREATE TABLE LOG (
    ID            INTEGER NOT NULL,
    DATE_TIME     TIMESTAMP,
    RULE          VARCHAR(30),
    CONNIPPROTO   VARCHAR(10),
    CONNRECVIF    VARCHAR(10),
    CONNSRCIP     VARCHAR(15),
    CONNSRCPORT   INTEGER,
    CONNDESTIF    VARCHAR(10),
    CONNDESTIP    VARCHAR(15),
    CONNDESTPORT  INTEGER,
    ORIGSENT      BIGINT,
    TERMSENT      BIGINT,
    DNS           VARCHAR(100),
    CONSTRAINT PK_LOG PRIMARY KEY (ID)
);

CREATE GENERATOR LOG_ID;

SET TERM ^ ;
CREATE TRIGGER LOG_BI FOR LOG ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
    IF (NEW.ID IS NULL) THEN
        NEW.ID = GEN_ID(LOG_ID, 1);
END^
SET TERM ; ^

CREATE INDEX LOG_DATE_TIME ON LOG (DATE_TIME);

/* One row per import whose rows were committed, stored in the same transaction as the
   rows: a run that ended abnormally committed exactly when its id is here. */
CREATE TABLE IMPORT_RUN (
    RUN_ID        VARCHAR(32) NOT NULL,
    COMMITTED_AT  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    CONSTRAINT PK_IMPORT_RUN PRIMARY KEY (RUN_ID)
);
