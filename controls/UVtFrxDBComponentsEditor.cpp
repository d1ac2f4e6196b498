/*
 * Gives the report designer the text it shows for a server connection and enters that editor in
 * the property-editor registry through a file-scope object.
 */
#include "controls/UVtFrxDBComponentsEditor.h"

#include "controls/UVtFrxDBComponents.h"

QString TfrxDatabaseProperty::GetValue() const
{
    if (GetComponentValue())
        return TfrxComponentProperty::GetValue();
    // Both pointers are tested because there may be no current instance, or one without a default
    // connection. The default's name is only displayed here; the property itself stays unassigned.
    if (VtFrxDBComponents && VtFrxDBComponents->DefaultDatabase())
        return VtFrxDBComponents->DefaultDatabase()->Name();
    return frxResources().Get(QStringLiteral("prNotAssigned"));
}

void RegisterVtFrxDBComponentsEditor()
{
    frxPropertyEditors().Register(QStringLiteral("TCustomRemoteServer"), QStringLiteral("TVtFrxDBComponents"),
                                  QStringLiteral("Database"), QStringLiteral("TfrxDatabaseProperty"),
                                  [](TComponent* component, const QString& propertyName) {
                                      return new TfrxDatabaseProperty(component, propertyName);
                                  });
}

void UnregisterVtFrxDBComponentsEditor()
{
    frxPropertyEditors().Unregister(QStringLiteral("TfrxDatabaseProperty"));
}

namespace {
struct EditorRegistration {
    EditorRegistration() { RegisterVtFrxDBComponentsEditor(); }
    ~EditorRegistration() { UnregisterVtFrxDBComponentsEditor(); }
} editorRegistration;
}  // namespace
