// The database login dialog: shows the database name and asks for the user name, the
// password and the role. Installed as the database library's login function
// (DVXLoginFunction) by InstallDVXDBLoginDlg, so the library itself needs no Qt.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The dialog. Its widgets carry their names as object names ("lbDBName", "EdUserName",
// "EdPassword", "EdRole", "Button1" for OK, "Button2" for Cancel), by which tests find
// and drive them.
class TfrmDVXDBLoginDlg : public QDialog {
public:
    TfrmDVXDBLoginDlg();

private:
    // Puts the captions of the string table on the window, labels and buttons.
    void FormCreate();

    QLabel* m_label1;
    QLabel* m_lbDBName;
    QLabel* m_label2;
    QLabel* m_label3;
    QLabel* m_label4;
    QLineEdit* m_edUserName;
    QLineEdit* m_edPassword;
    QLineEdit* m_edRole;
    QPushButton* m_button1;
    QPushButton* m_button2;

    friend bool DVXDBLoginDialog(const std::string&, std::string&, std::string&, std::string&);
};

// Shows the dialog modally with the database name, the user name and the role (the
// password field starts empty). On OK stores the three fields (an empty password too)
// and answers true; on Cancel or closing leaves them and answers false. Raises Exception
// when there is no Qt application.
bool DVXDBLoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                      std::string& roleName);

// Makes DVXDBLoginDialog the database library's login function.
void InstallDVXDBLoginDlg();
