// The three information pages. They are legal texts of a French publisher and are kept in French
// whatever the interface language, so they never drift apart between translations.
import { LEGAL_ROUTE, PRIVACY_ROUTE, SUPPORT_URL, TERMS_ROUTE, WEBSITE_URL } from './links';

export interface InfoSection {
  heading: string;
  paragraphs: readonly string[];
}

export interface InfoPageContent {
  route: string;
  title: string;
  sections: readonly InfoSection[];
}

export const INFO_PAGE_LANGUAGE = 'fr';
export const INFO_PAGE_BACK = 'Retour';

export const PRIVACY_PAGE: InfoPageContent = {
  route: PRIVACY_ROUTE,
  title: 'Politique de confidentialité',
  sections: [
    {
      heading: 'Vos dessins restent chez vous',
      paragraphs: [
        'Scrivel enregistre vos dessins, vos dossiers et vos réglages uniquement sur votre appareil. Nous ne les recevons pas, nous ne les lisons pas et nous ne les stockons sur aucun serveur.',
        'Il n’y a ni compte, ni publicité, ni mesure d’audience, ni traceur.',
      ],
    },
    {
      heading: 'Ce qui quitte votre appareil',
      paragraphs: [
        'Sur ordinateur, Scrivel vérifie au démarrage si une nouvelle version existe. Cette demande transmet seulement la version installée, le système d’exploitation et le type de processeur, comme tout téléchargement le ferait. Elle ne contient rien de vos dessins.',
        'Un fichier que vous exportez ne va que là où vous choisissez de l’enregistrer ou de le partager.',
        'Si une erreur survient, elle est notée dans un journal qui reste sur votre appareil.',
      ],
    },
    {
      heading: 'Vos choix',
      paragraphs: [
        'Vos dessins et vos réglages sont rangés dans le dossier de données de Scrivel sur votre appareil. Supprimer un dessin dans l’explorateur l’efface de ce dossier.',
        `Pour toute question : ${SUPPORT_URL}`,
      ],
    },
  ],
};

export const TERMS_PAGE: InfoPageContent = {
  route: TERMS_ROUTE,
  title: 'Conditions d’utilisation',
  sections: [
    {
      heading: 'Utiliser Scrivel',
      paragraphs: [
        'Scrivel est une application pour dessiner et animer de courtes images. Vous pouvez l’utiliser librement, à titre personnel comme professionnel.',
      ],
    },
    {
      heading: 'Vos créations',
      paragraphs: [
        'Ce que vous dessinez vous appartient. Nous ne revendiquons aucun droit sur vos dessins ni sur les fichiers que vous exportez.',
        'Vous êtes responsable de ce que vous créez et partagez, en particulier des images que vous importez.',
      ],
    },
    {
      heading: 'Sans garantie',
      paragraphs: [
        'Nous faisons de notre mieux pour que Scrivel fonctionne bien et ne perde rien, mais l’application est fournie telle quelle. Pensez à exporter les dessins qui comptent pour vous.',
      ],
    },
    {
      heading: 'Changements',
      paragraphs: [
        'Ces conditions peuvent évoluer avec l’application ; la version en vigueur est toujours celle affichée ici.',
      ],
    },
  ],
};

export const LEGAL_PAGE: InfoPageContent = {
  route: LEGAL_ROUTE,
  title: 'Mentions légales',
  sections: [
    {
      heading: 'Éditeur',
      paragraphs: ['Scrivel est édité par l’équipe Scrivel.', `Site web : ${WEBSITE_URL}`, `Contact : ${SUPPORT_URL}`],
    },
    {
      heading: 'Hébergement',
      paragraphs: [
        'L’application fonctionne sur votre appareil et n’héberge aucune donnée personnelle. Le site web et le service de mise à jour sont hébergés par des prestataires techniques pour le compte de l’éditeur.',
      ],
    },
    {
      heading: 'Propriété intellectuelle',
      paragraphs: [
        'Le nom Scrivel, son logo et son interface sont protégés. Les polices et bibliothèques utilisées le sont selon leurs licences respectives.',
      ],
    },
  ],
};

export const INFO_PAGES: readonly InfoPageContent[] = [PRIVACY_PAGE, TERMS_PAGE, LEGAL_PAGE];
